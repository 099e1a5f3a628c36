// How many bytes and columns the first character of a text takes.

#include "console/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

struct GlyphCase {
  std::string text;
  bool utf8;
  std::size_t length;
  int width;
  bool control;
};

TEST(TextWidth, MeasuresTheFirstCharacter) {
  const GlyphCase cases[] = {
      {"a", true, 1, 1, false},
      {"ab", false, 1, 1, false},
      {"\xC3\xA9", true, 2, 1, false},     // é
      {"\xC3\xA9", false, 1, 1, false},    // bytes of a single-byte code page
      {"\xE2\x94\x80", true, 3, 1, false}, // box-drawing line
      {"\xE6\x97\xA5", true, 3, 2, false}, // CJK
      {"\xEA\xB0\x80", true, 3, 2, false}, // Hangul
      {"\xEF\xBC\xA1", true, 3, 2, false}, // fullwidth A
      {"\xF0\x9F\x98\x80", true, 4, 2, false},  // emoji
      {"\xCB\xBF", true, 2, 1, false},     // U+02FF, the last before the combining marks
      {"\xCC\x80", true, 2, 0, false},     // U+0300, the first of them
      {"\xCC\x81", true, 2, 0, false},     // combining acute
      {"\xE2\x80\x8B", true, 3, 0, false}, // zero-width space
      // Invalid: one column per byte, as the replacement mark.
      {"\xFF", true, 1, 1, false},
      {"\xA0", true, 1, 1, false},
      {"\xE9t", true, 1, 1, false},           // Latin-1 é
      {"\xC3", true, 1, 1, false},           // cut short
      {"\xC3(", true, 1, 1, false},          // no continuation
      {"\xC0\xAF", true, 1, 1, false},       // overlong
      {"\xE0\x80\xAF", true, 1, 1, false},   // overlong
      {"\xED\xA0\x80", true, 1, 1, false},   // surrogate
      {"\xF4\x90\x80\x80", true, 1, 1, false},  // past U+10FFFF
      // Control characters are flagged whatever the decoding.
      {"\x1b", true, 1, 1, true},
      {"\x1b", false, 1, 1, true},
      {"\t", false, 1, 1, true},
      {"\x7f", true, 1, 1, true},
      {"\xC2\x9B", true, 2, 1, true},   // C1 CSI
      {"\x9B", true, 1, 1, true},       // its 8-bit form, outside any sequence
      {"\x80", true, 1, 1, true},
      {"\xE2\x80\xAE", true, 3, 1, true},  // right-to-left override
      {"\xE2\x80\xAA", true, 3, 1, true},  // left-to-right embedding
      {"\xE2\x81\xA6", true, 3, 1, true},  // left-to-right isolate
      {"\xE2\x81\xA9", true, 3, 1, true},  // pop directional isolate
      {"\xE2\x80\xA9", true, 3, 1, false}, // paragraph separator: no terminal acts on it
      {"\xE2\x81\xAA", true, 3, 1, false}, // just past the isolates
      {"\x9B", false, 1, 1, false},     // a plain byte in a single-byte code page
  };
  for (const GlyphCase& c : cases) {
    const Glyph glyph = nextGlyph(c.text, c.utf8);
    const std::string what = ::testing::PrintToString(c.text) + (c.utf8 ? " utf8" : " bytes");
    EXPECT_EQ(glyph.length, c.length) << what;
    EXPECT_EQ(glyph.width, c.width) << what;
    EXPECT_EQ(glyph.control, c.control) << what;
  }
}

}  // namespace
}  // namespace quorrin
