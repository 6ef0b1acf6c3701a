#include "files/program_names.hpp"

#include <string>

#include <gtest/gtest.h>

namespace kelo::files {
namespace {

// The rule by itself, where the launch tests' table cannot reach it cheaply: a script's name, the parts
// before an ending, what look-alikes read as. Both columns must agree with what a reader would say.
TEST(ProgramNames, ANameReadsAsAProgramOrAScriptOnlyWhenNothingInItReadsOtherwise) {
  const struct {
    std::string name;
    bool program;
    bool script;
  } cases[] = {
      {"tool", true, true},
      {"gcc-12", true, true},
      {"clang++", true, true},
      {"mytool (1)", true, true},
      {"\u5199\u771f\u30c4\u30fc\u30eb", true, true},  // Han and Katakana together, as TR39 allows
      {"caf\u00e9-2.0", true, true},
      {"node-v20.1.0-linux-x64", true, true},
      {"tool-1.2.AppImage", true, true},
      {"tool.sh", false, true},
      {"build.py", false, true},
      {"photo.jpg.sh", false, false},  // a picture's name with a script's ending after it
      {"photo.jpg x.sh", false, false},
      {"photo.jpg-1.2.3", false, false},
      {"invoice.pdf.run", false, false},
      {"photo.jpg (1)", false, false},
      {"photo.j pg", false, false},  // what follows the last dot is the extension, blanks and all
      {"tool 1.2 beta", true, true},
      {"tool.sh\u00a0", false, false},           // a blank that is not ASCII
      {"tool  x", false, false},                 // two blanks in a row
      {"tool\xff", false, false},                // not UTF-8
      {"tool\u200b", false, false},              // draws nothing
      {"tool\u202e", false, false},              // turns the letters round
      {"tool \u0301x", false, false},            // a mark on a blank
      {"tool\u2800", false, false},              // draws as a blank
      {"cafe\u0301", false, false},              // NFKC composes it
      {"\u0442ool", false, false},               // a Cyrillic letter among Latin ones
      {"\u0442\u043e\u043e\u043b", true, true},  // Cyrillic alone is one script
      {"x\u0661.run", false, false},             // digits of another script
      {"\u5199\u771fjpg", false, false},         // a picture's extension after another script
      {"\u5199\u771fabc", true, true},
      // What look-alikes read as: a Latin letter drawn as a dot, a Hangul letter drawn as one, script g.
      {"setup\ua78fini", false, false},
      {"setup\ua78fsh", false, true},  // drawn as a script's name
      {"photo\u318djpg", false, false},
      {"photo.jp\u0261", false, false},
      {"tool\ua78frun", true, true},
      {"README", false, false},  // a document's whole name
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reads_as_program(c.name), c.program) << c.name;
    EXPECT_EQ(reads_as_program_or_script(c.name), c.script) << c.name;
  }
}

}  // namespace
}  // namespace kelo::files
