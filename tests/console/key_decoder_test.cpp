// What each byte sequence a terminal sends decodes to.

#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

std::string special(unsigned char code) { return std::string("\xFF") + static_cast<char>(code); }

struct DecodeCase {
  std::string bytes;
  bool more;
  std::size_t used;
  std::string key;
};

TEST(KeyDecoder, DecodesTheFirstKeyOfTheBytes) {
  const DecodeCase cases[] = {
      // Keys that type a character, the rest left for later.
      {"y", true, 1, "y"},
      {"Yn", true, 1, "Y"},
      {"\r", true, 1, "\r"},
      {"\xFF", true, 1, "\xFF"},
      {std::string(1, '\0'), true, 1, std::string(1, '\0')},
      // Arrows, in normal and application cursor mode, with modifiers.
      {"\x1b[A", true, 3, special(KEYCODE_UP)},
      {"\x1b[B", true, 3, special(KEYCODE_DOWN)},
      {"\x1b[C", true, 3, special(KEYCODE_RIGHT)},
      {"\x1b[D", true, 3, special(KEYCODE_LEFT)},
      {"\x1bOA", true, 3, special(KEYCODE_UP)},
      {"\x1bOD", true, 3, special(KEYCODE_LEFT)},
      {"\x1b[1;5A", true, 6, special(KEYCODE_UP)},
      {"\x1b[Ax", true, 3, special(KEYCODE_UP)},
      // Editing keys.
      {"\x1b[H", true, 3, special(KEYCODE_HOME)},
      {"\x1b[F", true, 3, special(KEYCODE_END)},
      {"\x1bOH", true, 3, special(KEYCODE_HOME)},
      {"\x1b[1~", true, 4, special(KEYCODE_HOME)},
      {"\x1b[7~", true, 4, special(KEYCODE_HOME)},
      {"\x1b[2~", true, 4, special(KEYCODE_INSERT)},
      {"\x1b[3~", true, 4, special(KEYCODE_DELETE)},
      {"\x1b[3;2~", true, 6, special(KEYCODE_DELETE)},
      {"\x1b[4~", true, 4, special(KEYCODE_END)},
      {"\x1b[8~", true, 4, special(KEYCODE_END)},
      {"\x1b[5~", true, 4, special(KEYCODE_PAGE_UP)},
      {"\x1b[6~", true, 4, special(KEYCODE_PAGE_DOWN)},
      {"\x1b[Z", true, 3, special(KEYCODE_BACK_TAB)},
      // Function keys, each way terminals send them.
      {"\x1bOP", true, 3, special(KEYCODE_F1)},
      {"\x1bOS", true, 3, special(KEYCODE_F1 + 3)},
      {"\x1b[1;2P", true, 6, special(KEYCODE_F1)},
      {"\x1b[[A", true, 4, special(KEYCODE_F1)},
      {"\x1b[[E", true, 4, special(KEYCODE_F1 + 4)},
      {"\x1b[11~", true, 5, special(KEYCODE_F1)},
      {"\x1b[15~", true, 5, special(KEYCODE_F1 + 4)},
      {"\x1b[17~", true, 5, special(KEYCODE_F1 + 5)},
      {"\x1b[21~", true, 5, special(KEYCODE_F10)},
      {"\x1b[23~", true, 5, special(KEYCODE_F11)},
      {"\x1b[24~", true, 5, special(KEYCODE_F12)},
      // Complete sequences of no key are dropped whole.
      {"\x1b[200~", true, 6, ""},
      {"\x1b[I", true, 3, ""},
      {"\x1b[99~", true, 5, ""},
      {"\x1bOx", true, 3, ""},
      {"\x1b[[Z", true, 4, ""},
      // Cut short: more may come, or else a lone Escape.
      {"\x1b", true, 0, ""},
      {"\x1b[", true, 0, ""},
      {"\x1b[1;5", true, 0, ""},
      {"\x1bO", true, 0, ""},
      {"\x1b[[", true, 0, ""},
      {"\x1b", false, 1, "\x1b"},
      {"\x1b[1", false, 1, "\x1b"},
      {"\x1bO", false, 1, "\x1b"},
      // Escape before something that begins no sequence: Escape alone.
      {"\x1bx", true, 1, "\x1b"},
      {"\x1b\x1b[A", true, 1, "\x1b"},
      {"\x1b[1\x01", true, 1, "\x1b"},
      // Nothing at all.
      {"", true, 0, ""},
      {"", false, 0, ""},
  };
  for (const DecodeCase& c : cases) {
    const DecodedKey decoded = decodeKey(c.bytes, c.more);
    EXPECT_EQ(decoded.used, c.used) << ::testing::PrintToString(c.bytes) << " more=" << c.more;
    EXPECT_EQ(decoded.key, c.key) << ::testing::PrintToString(c.bytes) << " more=" << c.more;
  }
}

TEST(KeyDecoder, EndlessSequenceIsDroppedInsteadOfWaitedFor) {
  const std::string noise = "\x1b[" + std::string(40, '1');
  const DecodedKey decoded = decodeKey(noise, true);
  EXPECT_EQ(decoded.used, noise.size());
  EXPECT_EQ(decoded.key, "");
}

}  // namespace
}  // namespace quorrin
