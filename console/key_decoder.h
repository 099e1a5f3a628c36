#pragma once
// Turns the bytes a terminal sends for one key press into the console's key:
// one character, or SPECIAL_KEY followed by one of the codes below.
//
// Sequences understood (modifier parameters such as "1;5" are ignored):
//   ESC [ A/B/C/D, ESC O A/B/C/D     up, down, right, left
//   ESC [ H/F, ESC O H/F             home, end
//   ESC [ n ~                        1,7 home  2 insert  3 delete  4,8 end
//                                    5 page up  6 page down  11-15 F1-F5
//                                    17-21 F6-F10  23 F11  24 F12
//   ESC O P/Q/R/S, ESC [ P/Q/R/S     F1-F4
//   ESC [ [ A..E                     F1-F5 (Linux console)
//   ESC [ Z                          Shift+Tab
// Any other complete CSI or SS3 sequence is no key: its bytes are dropped.
// Escape pressed alone is the one-character key "\x1b" (27); so is an ESC
// that no sequence follows (Alt+x arrives as "\x1b" and then "x").

#include <cstddef>
#include <string>
#include <string_view>

namespace quorrin {

/// First byte of the two-character code of a key that types no character.
inline constexpr unsigned char SPECIAL_KEY = 255;

/// Codes following SPECIAL_KEY; the PC keyboard's scan codes of these keys.
enum : unsigned char {
  KEYCODE_BACK_TAB = 15,
  KEYCODE_F1 = 59,  ///< F1..F10 are 59..68
  KEYCODE_F10 = 68,
  KEYCODE_HOME = 71,
  KEYCODE_UP = 72,
  KEYCODE_PAGE_UP = 73,
  KEYCODE_LEFT = 75,
  KEYCODE_RIGHT = 77,
  KEYCODE_END = 79,
  KEYCODE_DOWN = 80,
  KEYCODE_PAGE_DOWN = 81,
  KEYCODE_INSERT = 82,
  KEYCODE_DELETE = 83,
  KEYCODE_F11 = 133,
  KEYCODE_F12 = 134,
};

/// The first key found at the start of some bytes.
struct DecodedKey {
  std::size_t used = 0;  ///< bytes it takes; 0 while an escape sequence is incomplete
  std::string key;       ///< the key; empty when the bytes make none
};

/// Decodes the first key of `bytes`. With `more` true, further bytes of the
/// same burst may still come, so an incomplete sequence gives used 0; with
/// `more` false it stands for a lone Escape (used 1).
DecodedKey decodeKey(std::string_view bytes, bool more);

}  // namespace quorrin
