// The progress line of a long file: its text at several widths, and on the
// in-memory screen when it shows, how often it is redrawn, and that the
// screen after the file's report is the one a run without it leaves.

#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/screen_terminal.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

struct TextCase {
  const char* name;
  std::uint64_t done;
  std::uint64_t total;
  double seconds;
  int columns;
  const char* text;
};

TEST(ProgressLine, TextFitsTheFiguresToTheWidth) {
  ScreenTerminal screen(80, 10);
  useTerminal(screen);
  const TextCase cases[] = {
      {"big.bin", 3u << 20, 12u << 20, 2.0, 79, "big.bin  25%  3.0 MiB of 12.0 MiB  1.5 MiB/s  0:06 left"},
      {"a", 512, 1000, 1.0, 79, "a  51%  512 B of 1000 B  512 B/s  0:01 left"},
      {"slow", 1u << 20, 5ull << 30, 10.0, 79, "slow  0%  1.0 MiB of 5.0 GiB  102.4 KiB/s  14:13:10 left"},
      {"done", 7, 7, 1.0, 79, "done  100%  7 B of 7 B  7 B/s  0:00 left"},
      {"empty", 0, 0, 1.0, 79, "empty  100%  0 B of 0 B"},
      // Narrower: the name is cut first, then the figures go from the right.
      {"a-rather-long-file-name.png", 1, 2, 1.0, 63, "a-rather-long-file-name.png  50%  1 B of 2 B  1 B/s  0:01 left"},
      {"a-rather-long-file-name.png", 1, 2, 1.0, 48, "a-rather-l...  50%  1 B of 2 B  1 B/s  0:01 left"},
      {"a-rather-long-file-name.png", 1, 2, 1.0, 44, "a-rather-long-fil...  50%  1 B of 2 B  1 B/s"},
      {"a-rather-long-file-name.png", 1, 2, 1.0, 20, "a-rather-lon...  50%"},
      {"a-rather-long-file-name.png", 1, 2, 1.0, 8, ""},
      // The name as every console line shows it.
      {"x\x1b[2J\n.png", 1, 2, 1.0, 79, "x?[2J?.png  50%  1 B of 2 B  1 B/s  0:01 left"},
  };
  for (const TextCase& c : cases) {
    const std::string text = progressText(c.name, c.done, c.total, c.seconds, c.columns);
    EXPECT_EQ(text, c.text) << c.name << " at " << c.columns;
    EXPECT_LE(static_cast<int>(text.size()), c.columns) << c.name;
  }
}

TEST(ProgressLine, TellsWhichFileOfHowManyBeforeTheName) {
  ScreenTerminal screen(80, 10);
  useTerminal(screen);
  EXPECT_EQ(progressText("big.bin", 3u << 20, 12u << 20, 2.0, 79, "3/40"),
            "3/40  big.bin  25%  3.0 MiB of 12.0 MiB  1.5 MiB/s  0:06 left");
  // The position stays; the figures give way first, then the name's end.
  EXPECT_EQ(progressText("big.bin", 1, 2, 1.0, 20, "3/40"), "3/40  big.bin  50%");
  EXPECT_EQ(progressText("a-rather-long-file-name.png", 1, 2, 1.0, 26, "3/40"), "3/40  a-rather-lon...  50%");
}

// A clock the test moves by hand.
struct Clock {
  double now = 100;
  ProgressLine::Clock function() {
    return [this] { return now; };
  }
};

TEST(ProgressLine, ShowsAfterHalfASecondAtMostTenTimesASecondAndLeavesNoTrace) {
  ScreenTerminal screen(60, 8);
  useTerminal(screen);
  Clock clock;
  ProgressLine progress(clock.function());
  printText("Processed first.png", true);

  clock.now += 0.3;
  progress.update("big.bin", 1000, 4000);
  EXPECT_EQ(screen.rowText(2), "") << "a file shorter than half a second shows nothing";
  EXPECT_EQ(screen.transientRow(), 0);

  clock.now += 0.3;
  progress.update("big.bin", 2000, 4000);
  EXPECT_EQ(screen.rowText(2).substr(0, 14), "big.bin  50%  ");
  EXPECT_EQ(screen.pending(), 0) << "each drawing is seen at once";
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 1);
  EXPECT_EQ(screen.transientRow(), 2) << "a signal now must blank the line";

  clock.now += 0.05;
  progress.update("big.bin", 3000, 4000);
  EXPECT_EQ(screen.rowText(2).substr(0, 14), "big.bin  50%  ") << "redrawn at most ten times a second";
  clock.now += 0.06;
  progress.update("big.bin", 3000, 4000);
  EXPECT_EQ(screen.rowText(2).substr(0, 14), "big.bin  75%  ");

  progress.clear();
  EXPECT_EQ(screen.transientRow(), 0) << "blanked: the row is an ordinary one again";
  printText("Processed big.bin", true);
  ScreenTerminal without(60, 8);
  useTerminal(without);
  printText("Processed first.png", true);
  printText("Processed big.bin", true);
  EXPECT_EQ(cursorRow(), 3);
  // Same cells and colours; the blanks over the line are the screen's own.
  useTerminal(screen);
  EXPECT_EQ(screen.screenText(), without.screenText());
  EXPECT_EQ(screen.cursor().row, without.cursor().row);
  EXPECT_EQ(screen.cursor().column, without.cursor().column);
}

// A window whose width the test changes, as a user narrows a terminal.
struct ResizedScreen : ScreenTerminal {
  ResizedScreen() : ScreenTerminal(80, 10) {}
  int columns() const override { return width; }
  int width = 80;
};

TEST(ProgressLine, FollowsTheWidthAsItChangesAndTellsThePosition) {
  ResizedScreen screen;
  useTerminal(screen);
  Clock clock;
  ProgressLine progress(clock.function());
  clock.now += 1;
  progress.update("big.bin", 1, 4, 2, 3);
  EXPECT_EQ(screen.rowText(1).substr(0, 15), "2/3  big.bin  2");
  EXPECT_GT(screen.rowText(1).size(), 40u);
  screen.width = 30;
  clock.now += 1;
  progress.update("big.bin", 2, 4, 2, 3);
  EXPECT_LE(screen.rowText(1).size(), 29u) << screen.rowText(1);
  EXPECT_EQ(screen.rowText(1).substr(0, 17), "2/3  big.bin  50%");
  progress.clear();
  EXPECT_EQ(screen.screenText(), "");
}

TEST(ProgressLine, AtTheBottomRowItNeverScrolls) {
  ScreenTerminal screen(30, 3);
  useTerminal(screen);
  Clock clock;
  ProgressLine progress(clock.function());
  printText("one", true);
  printText("two", true);
  clock.now += 1;
  progress.update("a-name-as-long-as-the-row-is.bin", 5, 10);
  EXPECT_EQ(screen.rowText(1), "one");
  EXPECT_LE(static_cast<int>(screen.rowText(3).size()), 29);
  progress.clear();
  EXPECT_EQ(screen.screenText(), "one\ntwo");
}

TEST(ProgressLine, NeverWhereTheCursorCannotComeBack) {
  struct Fixed : ScreenTerminal {
    Fixed() : ScreenTerminal(60, 8) {}
    bool canMoveCursor() const override { return false; }  // as under TERM=dumb
  };
  Fixed dumb;
  ScreenTerminal pipe(0, 0);
  for (ScreenTerminal* screen : {static_cast<ScreenTerminal*>(&dumb), &pipe}) {
    useTerminal(*screen);
    Clock clock;
    ProgressLine progress(clock.function());
    printText("Processed a", true);
    for (int i = 1; i <= 20; ++i) {
      clock.now += 0.2;
      progress.update("big.bin", static_cast<std::uint64_t>(i), 20);
    }
    progress.clear();
    EXPECT_EQ(screen->screenText(), "Processed a");
    EXPECT_EQ(screen->transientRow(), 0);
  }
}

TEST(ProgressLine, EachFileIsTimedFromTheEndOfTheOneBefore) {
  ScreenTerminal screen(60, 8);
  useTerminal(screen);
  Clock clock;
  ProgressLine progress(clock.function());
  progress.update("a", 1, 2);
  clock.now += 0.4;
  progress.clear();
  // The next file's first news comes late (a slow first read): shown at once.
  clock.now += 0.6;
  progress.update("b", 1, 2);
  EXPECT_EQ(screen.rowText(1).substr(0, 6), "b  50%");
  progress.clear();
  // A slow file whose only news is its end shows nothing: its report follows.
  clock.now += 2;
  progress.update("c", 2, 2);
  EXPECT_EQ(screen.screenText(), "");
}

}  // namespace
}  // namespace quorrin
