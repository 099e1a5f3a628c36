#pragma once
// One character of UTF-8, decoded strictly: overlong forms, surrogates and
// values past U+10FFFF are no character. The one decoder for the console's
// widths and the web forms' escapers, so that both read a name alike.

#include <cstddef>
#include <string_view>

namespace quorrin {

struct Utf8Character {
  char32_t code = 0xFFFD;  ///< the character; U+FFFD where the bytes begin none
  std::size_t length = 1;  ///< its bytes; an ill-formed one: its longest start that some valid sequence has
  bool valid = false;
};

/// The character at `at` in `text` (at < text.size()). An ill-formed
/// sequence spans its longest valid start, as the Unicode practice that
/// browsers and JSON libraries follow reads it as one U+FFFD.
inline Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  Utf8Character c;
  if (lead < 0x80) return Utf8Character{lead, 1, true};
  std::size_t more = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;  // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return c;
  }
  for (std::size_t i = 1; i <= more; ++i) {
    if (at + i >= text.size()) return c;
    const unsigned char next = byte(at + i);
    if (next < low || next > high) return c;
    low = 0x80;
    high = 0xBF;
    code = code << 6 | (next & 0x3F);
    c.length = i + 1;
  }
  return Utf8Character{code, c.length, true};
}

}  // namespace quorrin
