/*
 * Splits the first key off a run of terminal bytes. A byte other than ESC is a key by itself; ESC
 * [ and ESC O lead to tables that turn a final letter or a number into a key code, and an ESC
 * before anything else stands alone. Nothing is kept between calls, so an incomplete sequence,
 * reported with used 0, must be passed again from its ESC with the new bytes behind it.
 */
#include "console/key_decoder.h"

namespace quorrin {
namespace {

constexpr char ESC = '\x1b';
// Longer than any key's sequence; a run this long without its final byte is noise.
constexpr std::size_t MAX_SEQUENCE = 32;

std::string special(unsigned char code) {
  std::string key(1, static_cast<char>(SPECIAL_KEY));
  key.push_back(static_cast<char>(code));
  return key;
}

// Keys named by a final letter, after CSI or SS3; 0 for none.
unsigned char letterKey(char final) {
  switch (final) {
    case 'A': return KEYCODE_UP;
    case 'B': return KEYCODE_DOWN;
    case 'C': return KEYCODE_RIGHT;
    case 'D': return KEYCODE_LEFT;
    case 'H': return KEYCODE_HOME;
    case 'F': return KEYCODE_END;
    case 'P': return KEYCODE_F1;
    case 'Q': return KEYCODE_F1 + 1;
    case 'R': return KEYCODE_F1 + 2;
    case 'S': return KEYCODE_F1 + 3;
    default: return 0;
  }
}

// Keys of the form CSI number ~; 0 for none.
unsigned char tildeKey(int number) {
  switch (number) {
    case 1: case 7: return KEYCODE_HOME;
    case 2: return KEYCODE_INSERT;
    case 3: return KEYCODE_DELETE;
    case 4: case 8: return KEYCODE_END;
    case 5: return KEYCODE_PAGE_UP;
    case 6: return KEYCODE_PAGE_DOWN;
    case 23: return KEYCODE_F11;
    case 24: return KEYCODE_F12;
    default: break;
  }
  // 11 gives 59 and 15 gives 63; 17 gives 59 + 5 + 0 = 64, because the numbering skips 16, which
  // falls through to 0.
  if (number >= 11 && number <= 15) return static_cast<unsigned char>(KEYCODE_F1 + number - 11);
  if (number >= 17 && number <= 21) return static_cast<unsigned char>(KEYCODE_F1 + 5 + number - 17);
  return 0;
}

// Code 0 still reports the bytes as used, with an empty key, so an unknown sequence is swallowed
// instead of typed.
DecodedKey finished(std::size_t used, unsigned char code) {
  return DecodedKey{used, code == 0 ? std::string() : special(code)};
}

DecodedKey loneEscape() { return DecodedKey{1, std::string(1, ESC)}; }

// With no more to come only the ESC is used up, and the bytes after it are left to be decoded as
// keys.
DecodedKey incomplete(std::string_view bytes, bool more) {
  if (!more) return loneEscape();
  if (bytes.size() >= MAX_SEQUENCE) return DecodedKey{bytes.size(), {}};
  return DecodedKey{};
}

// bytes begins with ESC [.
DecodedKey decodeCsi(std::string_view bytes, bool more) {
  // Tested before the loop, where the second [ would itself count as a final byte and leave the
  // letter behind as a typed key.
  if (bytes.size() > 2 && bytes[2] == '[') {  // the Linux console's F1..F5
    if (bytes.size() < 4) return incomplete(bytes, more);
    const char final = bytes[3];
    return finished(4, final >= 'A' && final <= 'E'
                           ? static_cast<unsigned char>(KEYCODE_F1 + final - 'A')
                           : 0);
  }
  int number = 0;
  bool firstParameter = true;
  for (std::size_t at = 2; at < bytes.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x30 && c <= 0x3F) {  // parameter bytes
      if (c == ';') firstParameter = false;
      // The limit stops growth at four digits, so a long run cannot overflow; "15;2" keeps 15.
      if (c >= '0' && c <= '9' && firstParameter && number < 1000) number = number * 10 + (c - '0');
      continue;
    }
    if (c >= 0x20 && c <= 0x2F) continue;  // intermediate bytes
    if (c >= 0x40 && c <= 0x7E) {
      const std::size_t used = at + 1;
      if (c == '~') return finished(used, tildeKey(number));
      if (c == 'Z') return finished(used, KEYCODE_BACK_TAB);
      return finished(used, letterKey(static_cast<char>(c)));
    }
    return loneEscape();  // not a sequence after all
  }
  return incomplete(bytes, more);
}

}  // namespace

DecodedKey decodeKey(std::string_view bytes, bool more) {
  if (bytes.empty()) return DecodedKey{};
  if (bytes[0] != ESC) return DecodedKey{1, std::string(1, bytes[0])};
  if (bytes.size() == 1) return more ? DecodedKey{} : loneEscape();
  if (bytes[1] == '[') return decodeCsi(bytes, more);
  if (bytes[1] == 'O') {
    if (bytes.size() < 3) return incomplete(bytes, more);
    return finished(3, letterKey(bytes[2]));
  }
  return loneEscape();
}

}  // namespace quorrin
