#include "text/ascii_case.h"

#include <gtest/gtest.h>

namespace quorrin {
namespace {

TEST(AsciiCase, ConvertsOnlyAsciiLetters) {
  // The neighbours of both letter ranges and bytes of UTF-8 and Latin-1
  // letters stay as they are.
  EXPECT_EQ(toLowerAscii("-JavaScript 4 @[`{ \xC9 \xC3\x89"), "-javascript 4 @[`{ \xC9 \xC3\x89");
  EXPECT_EQ(toUpperAscii("quorrin.exe @[`{ \xE9 \xC3\xA9"), "QUORRIN.EXE @[`{ \xE9 \xC3\xA9");
  EXPECT_EQ(toLowerAscii('Z'), 'z');
  EXPECT_EQ(toUpperAscii('a'), 'A');
  EXPECT_EQ(toLowerAscii('\xDD'), '\xDD');  // Latin-1 Y acute: not folded to 0xFD
}

}  // namespace
}  // namespace quorrin
