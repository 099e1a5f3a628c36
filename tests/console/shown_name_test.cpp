// Names as the console shows them: every character a terminal acts on is one
// "?", everything else byte for byte.

#include "console/shown_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/text_width.h"

namespace quorrin {
namespace {

struct ShownCase {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(ShownName, MarksWhatATerminalActsOnAndKeepsTheRest) {
  const ShownCase cases[] = {
      {"escape sequences", "\x1b[2J\x1b]0;pwned\x07.png", "?[2J?]0;pwned?.png"},
      {"a fake line", "a\nUnable to write page.html: No space left on device",
       "a?Unable to write page.html: No space left on device"},
      {"carriage return and tab", "a\rb\tc", "a?b?c"},
      {"every C0 control", std::string("\x01\x02\x1f", 3) + std::string(1, '\0'), "????"},
      {"DEL", "a\x7f" "b", "a?b"},
      {"8-bit CSI", "a\x9b" "31mb", "a?31mb"},
      {"every raw C1 byte one mark each", "\x80\x85\x9f", "???"},
      {"UTF-8 C1 one mark per character", "a\xC2\x9B" "2J\xC2\x85" "b", "a?2J?b"},
      {"right-to-left override", "photo\xE2\x80\xAEgnp.exe", "photo?gnp.exe"},
      {"each override and embedding", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "?????"},
      {"each isolate", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "????"},
      {"all of them", "\x1b\n\r\t\x7f\x9b\xC2\x9B\xE2\x80\xAE\xE2\x81\xA6" "end", "?????????end"},
      // Printable text in any script stays as it is.
      {"plain", "My Photo.PNG", "My Photo.PNG"},
      {"scripts", "\xC3\xA9t\xC3\xA9 \xCE\x95\xCE\xBB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9t\xC3\xA9 \xCE\x95\xCE\xBB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      // Continuation bytes 0x80..0x9F inside a valid character are no controls.
      {"Cyrillic and CJK continuation bytes", "\xD0\x9F\xE4\xB8\x80", "\xD0\x9F\xE4\xB8\x80"},
      {"combining mark and marks that only set direction", "e\xCC\x81\xE2\x80\x8E", "e\xCC\x81\xE2\x80\x8E"},
      {"no-break space", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      // Bytes that form no character but that no terminal acts on stay too.
      {"Latin-1 bytes", "\xE9t\xE9\xFF", "\xE9t\xE9\xFF"},
      {"a sequence cut short", "a\xC3", "a\xC3"},
      // A surrogate's encoding is three bytes of their own; its last is C1.
      {"encoded surrogate", "\xED\xA0\x80", "\xED\xA0?"},
      {"empty", "", ""},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(shownName(c.name), c.shown) << c.what;
  }
}

// The name taken character by character, as the console decodes it: what the
// runs of plain ASCII that skip the decoding must give as well.
std::string decodedOneByOne(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const Glyph glyph = nextGlyph(name, true);
    if (glyph.control) shown += '?';
    else shown.append(name.substr(0, glyph.length));
    name.remove_prefix(glyph.length);
  }
  return shown;
}

TEST(ShownName, PlainAsciiRunsGiveWhatDecodingEachCharacterGives) {
  std::string everyPrintable;
  for (char c = 0x20; c < 0x7F; ++c) everyPrintable += c;
  // Pieces on both sides of the plain range and at its edges, each also put
  // after and before every other, so a run ends and begins at each of them.
  const std::vector<std::string> pieces = {
      "photo-001.bin", everyPrintable, " ", "~", std::string(1, '\0'), "\x1f", "\x7f", "\n", "\x1b[31m",
      "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\x9b", "\xC2\x9B", "\xE2\x80\xAE",
      "\xE2\x81\xA9", "\xE9", "\xC3", "\xED\xA0\x80", "\xFF",
  };
  for (const std::string& first : pieces) {
    EXPECT_EQ(shownName(first), decodedOneByOne(first)) << first;
    for (const std::string& second : pieces) {
      const std::string name = first + second + first;
      EXPECT_EQ(shownName(name), decodedOneByOne(name)) << name;
    }
  }
  EXPECT_EQ(shownName(everyPrintable), everyPrintable);
}

TEST(ShownName, AppendsAfterWhatTheLineHoldsAlready) {
  std::string line = "Processed ";
  appendShownName(line, "a\x1b" "b.png");
  appendShownName(line, "");
  EXPECT_EQ(line, "Processed a?b.png");
}

}  // namespace
}  // namespace quorrin
