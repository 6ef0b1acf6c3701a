#pragma once
// The one rule that decides, from a file's name alone, whether opening the file may run it: a program runs
// only when its name says so to whoever reads it in a row, in whatever script and font.
#include <string_view>

namespace kelo::files {

// Whether a name reads as a program's and as nothing else. It must be plain: valid UTF-8 that NFKC leaves as
// it is, that Unicode's security data (TR39, through ICU's spoof checker) finds highly restrictive (one
// script, or Latin with Han, Kana or Hangul as TR39 allows) with no invisible characters and no mixed digit
// sets, made of printable ASCII and, beyond it, of letters, decimal digits and marks on letters only, with no
// two blanks in a row. Then, in the name and in what its look-alike characters read as (their confusable
// skeletons: "setup\uA78Fini" reads "setup\u00B7ini"), an ending after any mark other than "-", "_", "+"
// and a blank is a version ("python3.11", "tool-1.2.3-rc1") or a program's own extension ("x.AppImage",
// "tool.amd64", "app.x86_64"), no part after a mark or another script before it names a document's type
// ("invoice.pdf.run", "photo.jpg x.run"), and a name without such an ending is no document's whole name
// ("README"). "mytool", "gcc-12", "clang++", "my tool", "mytool (1)", "café" and names in Chinese, Japanese
// or Korean read as programs.
bool reads_as_program(std::string_view name);

// The same, where an ending that names a script's language ("tool.sh", "build.py") counts as a program's:
// such a name says the file runs when it is typed with arguments.
bool reads_as_program_or_script(std::string_view name);

}  // namespace kelo::files
