#include "console/text_width.h"

#include <algorithm>
#include <iterator>

#include "text/utf8.h"

namespace quorrin {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// East Asian wide and fullwidth blocks, and the emoji blocks terminals draw
// two columns wide. Not every code point of every block, but the common ones.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters: drawn over the previous cell.
constexpr Range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

}  // namespace

Glyph nextGlyph(std::string_view text, bool utf8) {
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (!utf8) return Glyph{1, 1, first < 0x20 || first == 0x7F};
  const Utf8Character decoded = utf8CharacterAt(text, 0);
  const std::size_t length = decoded.valid ? decoded.length : 0;
  const char32_t c = decoded.code;
  // A byte outside any valid sequence in 0x80..0x9F is a C1 control to a
  // terminal that takes 8-bit controls.
  if (length == 0) return Glyph{1, 1, first >= 0x80 && first <= 0x9F};
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return Glyph{length, 1, true};
  // The bidirectional overrides and isolates reorder what follows them.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return Glyph{length, 1, true};
  // Latin-1 and the Latin extensions, below the first mark and the first wide
  // block: the ranges need not be searched.
  if (c < 0x0300) return Glyph{length, 1, false};
  if (inRanges(ZERO_WIDTH, c)) return Glyph{length, 0, false};
  return Glyph{length, inRanges(WIDE, c) ? 2 : 1, false};
}

}  // namespace quorrin
