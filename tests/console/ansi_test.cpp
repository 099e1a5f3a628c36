// The exact bytes sent to ANSI terminals, and when colours are sent at all.

#include "console/ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

// Compares the escape sequences for colours and cursor moves byte for byte, and checks the choice
// whether to send colours. The three functions are called directly with plain values, so no
// terminal or environment has to be set up.
TEST(Ansi, MapsThePaletteOntoAnsiColours) {
  const char* expected[16] = {
      "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",  // black, blue, green, cyan
      "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[39m",  // red, magenta, brown, default grey
      "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
      "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m",
  };
  // Blue and red trade places between the two numberings: 1 becomes 34 and 4 becomes 31. Colour 7
  // is the terminal's default, 39 and not 37.
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(ansiColor(colour), expected[colour]) << colour;
  }
  EXPECT_EQ(ansiColor(16), "");
  EXPECT_EQ(ansiColor(-1), "");
}

// Rows go out as a difference, columns as an absolute number: (120, 1) to (7, 33) is 113 up, then
// column 33.
TEST(Ansi, MovesRelativelyByRowsAndToTheColumn) {
  struct Case {
    CursorPosition from;
    CursorPosition to;
    const char* bytes;
  };
  const Case cases[] = {
      {{5, 10}, {5, 10}, ""},
      {{5, 10}, {3, 10}, "\x1b[2A"},
      {{5, 10}, {17, 10}, "\x1b[12B"},
      {{5, 10}, {5, 1}, "\x1b[1G"},
      {{5, 10}, {4, 20}, "\x1b[1A\x1b[20G"},
      {{120, 1}, {7, 33}, "\x1b[113A\x1b[33G"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ansiMove(c.from, c.to), c.bytes)
        << c.from.row << "," << c.from.column << " -> " << c.to.row << "," << c.to.column;
  }
}

// One refusal is enough: false, "1" or "dumb", each in its own place.
TEST(Ansi, ColoursOnlyOnATerminalThatWantsThem) {
  EXPECT_TRUE(colorsWanted(true, nullptr, "xterm-256color"));
  EXPECT_TRUE(colorsWanted(true, "", "xterm"));
  EXPECT_TRUE(colorsWanted(true, nullptr, nullptr));
  EXPECT_FALSE(colorsWanted(false, nullptr, "xterm"));
  EXPECT_FALSE(colorsWanted(true, "1", "xterm"));
  EXPECT_FALSE(colorsWanted(true, nullptr, "dumb"));
}

}  // namespace
}  // namespace quorrin
