# Turns icons/128x128@2x.png into a C++ array: the application's default window icon and tray image.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR count "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}\n#include <cstddef>\nnamespace kelo::fw {\nextern const unsigned char kAppIconPng[] = {${bytes}};\nextern const std::size_t kAppIconPngSize = ${count};\n}\n")
