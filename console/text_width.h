#pragma once
// How many terminal columns the characters of a text take, so the console can
// follow the cursor without asking the terminal.

#include <cstddef>
#include <string_view>

namespace quorrin {

/// One character at the start of a text.
struct Glyph {
  std::size_t length = 1;  ///< bytes it takes, at least 1 for a text that is not empty
  int width = 1;           ///< columns: 0 for a combining mark, 2 for a wide character
  /// A character a terminal acts on: C0, DEL, C1 (in UTF-8 also a lone byte
  /// 0x80..0x9F), or in UTF-8 a bidirectional override or isolate.
  bool control = false;
};

/// The first character of `text` (not empty). With `utf8` the text is decoded
/// as UTF-8, where a byte that begins no valid sequence is one character of
/// one column (the terminal shows a replacement mark); otherwise every byte is
/// one character of one column.
Glyph nextGlyph(std::string_view text, bool utf8);

/// How many bytes at the start of `text` are printable ASCII (0x20..0x7E):
/// each one is a character of one column that no terminal acts on, in UTF-8
/// and in any code page alike, so runs of them need no decoding.
inline std::size_t plainAsciiLength(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[length]);
    if (byte < 0x20 || byte > 0x7E) break;
    ++length;
  }
  return length;
}

}  // namespace quorrin
