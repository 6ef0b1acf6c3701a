// State lives in records that start-up registers with the App; what must outlive the App is defined in its
// layer's process_wide file, beside the reason. A function-local static that holds a lock, a counter or a
// table anywhere else is state that no start-up names: this finds each one by file and line.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace kelo {
namespace {

namespace fs = std::filesystem;

// Files that may hold such statics besides the process_wide files, each with its reason (none today).
const std::map<std::string, std::string> kKnownHolders = {};

std::set<std::string> singletons(const fs::path& src) {
  // A static made with new and never freed, or a static lock, atomic or container.
  static const std::regex allocated(R"re(^\s+static\s+[\w:<>, ]*\*\s*\w+\s*=\s*new\b)re");
  static const std::regex container(
      R"re(^\s+static\s+std::(mutex|shared_mutex|recursive_mutex|atomic|map|unordered_map|set|unordered_set|vector|deque)\b)re");
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    const std::string rel = entry.path().lexically_relative(src).string();
    if (entry.path().stem() == "process_wide" || kKnownHolders.contains(rel)) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      if (std::regex_search(text, allocated) || std::regex_search(text, container))
        out.insert(rel + ":" + std::to_string(number));
    }
  }
  return out;
}

TEST(ProcessWide, NoFunctionLocalStateOutsideTheProcessWideFiles) {
  const fs::path src = fs::path(KELO_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  for (const auto& found : singletons(src))
    ADD_FAILURE() << found << ": make it a record of the App, or a process-wide one with its reason";
}

TEST(ProcessWide, EachKindIsFoundAndTheProcessWideFilesAreLeftAlone) {
  const fs::path src = fs::temp_directory_path() / ("process_wide_src." + std::to_string(::getpid()));
  fs::remove_all(src);
  const std::map<std::string, std::string> files = {
      {"files/a.cpp",
       "std::mutex& lock() {\n  static auto* m = new std::mutex;\n  return *m;\n}\n"
       "Pool& pool() {\n  static Pool* p = new Pool(\"x\", 1);\n  return *p;\n}\n"},
      {"shell/b.cpp",
       "std::mutex& lock() {\n  static std::mutex m;\n  return m;\n}\n"
       "int n() {\n  static std::atomic<int> count{0};\n  static const std::map<int, int> table = {};\n"
       "  static constexpr int kLimit = 3;\n  return count + static_cast<int>(table.size()) + kLimit;\n}\n"},
      {"boards/process_wide.cpp", "Ready& ready() {\n  static auto* r = new Ready;\n  return *r;\n}\n"},
  };
  for (const auto& [name, text] : files) {
    fs::create_directories((src / name).parent_path());
    std::ofstream(src / name) << text;
  }
  EXPECT_EQ(singletons(src),
            (std::set<std::string>{"files/a.cpp:2", "files/a.cpp:6", "shell/b.cpp:2", "shell/b.cpp:6"}));
  fs::remove_all(src);
}

}  // namespace
}  // namespace kelo
