// Every `#include "X/…"` in src/ against the layers: core, then platform, then framework, then the four
// subsystems (desktop may use boards, shell may use files, never the other way), then host and main. The
// build's libraries catch most crossings at link time; this names the file and line of each one.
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

const std::set<std::string> kBelowSubsystems = {"core", "platform", "framework"};

// Takes folders by value, so the shared set it is called with stays as it was and the copy is
// extended: with(kBelowSubsystems, {"files"}) gives core, platform, framework and files.
std::set<std::string> with(std::set<std::string> folders, std::initializer_list<std::string> more) {
  folders.insert(more);
  return folders;
}

// For each folder of src/ (main.cpp counts as "main"), the folders whose headers it may include.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"core", {"core"}},
    {"platform", {"core", "platform"}},
    {"framework", kBelowSubsystems},
    {"files", with(kBelowSubsystems, {"files"})},
    {"boards", with(kBelowSubsystems, {"boards"})},
    {"desktop", with(kBelowSubsystems, {"boards", "desktop"})},
    {"shell", with(kBelowSubsystems, {"files", "shell"})},
    {"host", with(kBelowSubsystems, {"files", "boards", "desktop", "shell", "host"})},
    {"main", {"host"}},
};

// One include that its folder may not make; file is relative to src, line counts from 1 and text
// is the whole source line.
struct Crossing {
  std::string file;
  int line;
  std::string text;
};

// Reads each .cpp and .hpp under src line by line and returns the includes that kAllowed does not
// permit. The order follows the directory iterator, which promises none, so a caller must not rely
// on it.
std::vector<Crossing> crossings(const fs::path& src) {
  // Matches quoted includes only, with spaces allowed before and after the #; angle-bracket
  // includes do not match and are skipped. The group captures the path between the quotes.
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]*)")re");
  std::vector<Crossing> out;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    const fs::path rel = entry.path().lexically_relative(src);
    // "core/a.cpp" gives its first part, "core"; a file directly in src has no parent path, so
    // "main.cpp" gives its stem, "main".
    const std::string folder = rel.has_parent_path() ? rel.begin()->string() : rel.stem().string();
    // A folder that is not in the table leaves this at end(), and then each quoted include in its
    // files is reported. A new folder under src therefore needs a row in kAllowed.
    const auto allowed = kAllowed.find(folder);
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      std::smatch match;
      if (!std::regex_search(text, match, include_line)) continue;
      const std::string target = match[1].str();
      const auto slash = target.find('/');
      // A path without a slash gives "", which is in no allowed set, so an include not written
      // from the root of src is reported too.
      const std::string target_folder = slash == std::string::npos ? "" : target.substr(0, slash);
      if (allowed == kAllowed.end() || !allowed->second.contains(target_folder))
        out.push_back({rel.string(), number, text});
    }
  }
  return out;
}

TEST(IncludeMatrix, EveryIncludeStaysInItsLayer) {
  const fs::path src = fs::path(KELO_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  for (const auto& c : crossings(src))
    ADD_FAILURE() << c.file << ":" << c.line << ": " << c.text;
}

// Runs the scan on a small made-up tree, named by process id so that parallel runs stay apart, to
// show that crossings are caught.
TEST(IncludeMatrix, ACrossingIsFound) {
  const fs::path src = fs::temp_directory_path() / ("include_matrix_src." + std::to_string(::getpid()));
  fs::remove_all(src);
  const std::map<std::string, std::string> files = {
      {"core/a.cpp", "#include \"core/b.hpp\"\n#include \"platform/paths.hpp\"\n"},
      {"files/a.cpp", "#include \"framework/app.hpp\"\n  #  include \"shell/lockers.hpp\"\n"},
      {"shell/a.cpp", "#include \"files/lockers.hpp\"\n#include \"host/command_table.hpp\"\n"},
      {"desktop/a.hpp", "#include <gtk/gtk.h>\n#include \"boards/api.hpp\"\n#include \"unrooted.hpp\"\n"},
      {"main.cpp", "#include \"host/startup.hpp\"\n#include \"files/listing.hpp\"\n"},
      {"stray/a.cpp", "#include \"core/json.hpp\"\n"},
  };
  for (const auto& [name, text] : files) {
    fs::create_directories((src / name).parent_path());
    std::ofstream(src / name) << text;
  }
  std::set<std::string> found;
  for (const auto& c : crossings(src))
    found.insert(c.file + ":" + std::to_string(c.line));
  EXPECT_EQ(found, (std::set<std::string>{"core/a.cpp:2", "files/a.cpp:2", "shell/a.cpp:2", "desktop/a.hpp:3",
                                          "main.cpp:2", "stray/a.cpp:1"}));
  fs::remove_all(src);
}

}  // namespace
}  // namespace kelo
