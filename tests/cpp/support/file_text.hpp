#pragma once
// Reading and writing whole files in tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kelo::test {

// Creates the parent folders and replaces the file with bytes.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kelo::test
