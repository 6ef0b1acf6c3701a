#pragma once
// Launches observed without starting anything real: a recorder program writes how it was started (its
// working folder and arguments) into a log folder, and the test HOME's desktop entries and mimeapps.list
// make it the default handler of the types and schemes the tests use. PATH holds only the fixture programs.
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"

namespace kelo::test {

struct LaunchRecord {
  std::string cwd;
  std::string program;            // the program's own name (argv[0]), where the program records it
  std::vector<std::string> args;  // the arguments after the program's own name
  bool stdin_is_null = false;
};

class LaunchFixture : public ::testing::Test {
 protected:
  static std::string root() { return std::string(std::getenv("KELO_TEST_ROOT")) + "/launch"; }
  static std::string bin() { return root() + "/bin"; }
  static std::string recorder() { return bin() + "/recorder"; }
  static std::string log_dir() { return root() + "/log"; }

  void SetUp() override {
    namespace fs = std::filesystem;
    static const bool prepared = [] {
      fs::create_directories(bin());
      fs::create_directories(log_dir());
      write_program(recorder(), recorder_script());
      // The system's own applications stay out of reach; only its MIME database is borrowed.
      const std::string share = root() + "/share";
      fs::create_directories(share);
      if (fs::exists("/usr/share/mime")) fs::create_directory_symlink("/usr/share/mime", share + "/mime");
      ::setenv("XDG_DATA_DIRS", share.c_str(), 1);
      const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
      fs::create_directories(apps);
      const struct {
        const char* id;
        const char* types;
        const char* more = "";
      } handlers[] = {
          {"editor", "text/plain;application/x-shellscript;"},
          {"viewer", "image/jpeg;"},
          {"files", "inode/directory;"},
          {"browser", "x-scheme-handler/https;"},
          {"trash", "x-scheme-handler/trash;"},
          // An application that cannot start here: PATH holds no terminal.
          {"in-terminal", "text/csv;", "Terminal=true\n"},
      };
      std::string defaults = "[Default Applications]\n";
      for (const auto& h : handlers) {
        std::ofstream(apps + "/kelo-" + h.id + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << h.id << "\nExec=" << recorder() << " " << h.id
            << " %U\nMimeType=" << h.types << "\n"
            << h.more;
        std::string types = h.types;
        for (std::size_t start = 0, semi; (semi = types.find(';', start)) != std::string::npos;
             start = semi + 1)
          defaults += types.substr(start, semi - start) + "=kelo-" + h.id + ".desktop\n";
      }
      std::ofstream(std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list") << defaults;
      return true;
    }();
    (void)prepared;
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin().c_str(), 1);
    // Applications start only where a display could show them; the recorder never opens the one named.
    ::setenv("DISPLAY", kFakeDisplay, 1);
    for (const auto& entry : std::filesystem::directory_iterator(log_dir()))
      std::filesystem::remove(entry.path());
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv("DISPLAY");
  }
  static constexpr const char* kFakeDisplay = ":kelo-launch-test";

  // A shell script that records its start, with its first argument naming the record's source.
  static std::string recorder_script() {
    return "#!/bin/sh\n"
           "log=\"" +
           log_dir() +
           "/$$\"\n"
           "{ printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
           "  if [ /proc/$$/fd/0 -ef /dev/null ]; then printf 'stdin=null\\n'; fi\n"
           "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
           // A record is complete once its last line is there.
           "  printf 'end\\n'; } > \"$log\"\n";
  }

  static void write_program(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0755);
  }
  // An ELF program of our own (a copy of the system shell) that runs the recorder with its arguments.
  static void write_elf(const std::string& path) {
    std::filesystem::copy_file("/bin/sh", path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
  }

  // The next complete record, pumping the UI loop while waiting.
  template <typename Bridge>
  std::optional<LaunchRecord> next_launch(Bridge& bridge,
                                          std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::optional<LaunchRecord> found;
    bridge.pump_until([&] { return (found = take_record()).has_value(); }, wait);
    return found;
  }
  template <typename Bridge>
  bool nothing_launched(Bridge& bridge) {
    return !next_launch(bridge, std::chrono::milliseconds(300)).has_value();
  }

 private:
  static std::optional<LaunchRecord> take_record() {
    for (const auto& entry : std::filesystem::directory_iterator(log_dir())) {
      const std::string text = read_text(entry.path().string());
      if (!text.ends_with("end\n")) continue;
      LaunchRecord rec;
      std::size_t start = 0;
      for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string line = text.substr(start, nl - start);
        if (line.starts_with("cwd=")) rec.cwd = line.substr(4);
        if (line.starts_with("program=")) rec.program = line.substr(8);
        if (line.starts_with("arg=")) rec.args.push_back(line.substr(4));
        if (line == "stdin=null") rec.stdin_is_null = true;
      }
      std::filesystem::remove(entry.path());
      return rec;
    }
    return std::nullopt;
  }

  std::string saved_path_;
};

}  // namespace kelo::test
