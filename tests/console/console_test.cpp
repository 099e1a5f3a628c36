// The console model over the in-memory screen: what lands in which cell, in
// which colour, and where the console believes the cursor is (which must be
// where the screen has it).

#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/shown_name.h"
#include "console/text_width.h"
#include "support/screen_terminal.h"
#include "system/before_blocking.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

void expectCursorAgrees(const ScreenTerminal& screen) {
  EXPECT_EQ(cursorRow(), screen.cursor().row);
  EXPECT_EQ(cursorColumn(), screen.cursor().column);
}

TEST(Console, WrapsRightAfterTheLastColumn) {
  ScreenTerminal screen(10, 5);
  useTerminal(screen);
  printText("abcdefghij");
  // Already on the next row, before any further character.
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 1);
  printText("KL");
  EXPECT_EQ(screen.rowText(1), "abcdefghij");
  EXPECT_EQ(screen.rowText(2), "KL");
  EXPECT_EQ(cursorColumn(), 3);
  expectCursorAgrees(screen);
}

TEST(Console, LineEndAfterAFullRowLeavesTheRowBetweenBlank) {
  ScreenTerminal screen(10, 5);
  useTerminal(screen);
  printText("0123456789", true);
  printText("next");
  EXPECT_EQ(screen.screenText(), "0123456789\n\nnext");
  EXPECT_EQ(cursorRow(), 3);
  expectCursorAgrees(screen);
}

TEST(Console, LineEndInsideTheTextEndsTheLine) {
  ScreenTerminal screen(10, 5);
  useTerminal(screen);
  printText("ab\ncd", true);
  EXPECT_EQ(screen.screenText(), "ab\ncd");
  EXPECT_EQ(cursorRow(), 3);
  expectCursorAgrees(screen);
}

TEST(Console, ScrollsAtTheBottomAndStaysOnTheLastRow) {
  ScreenTerminal screen(5, 3);
  useTerminal(screen);
  for (const char* line : {"one", "two", "three"}) printText(line, true);
  printText("four");
  EXPECT_EQ(screen.screenText(), "three\n\nfour");  // "three" filled its row
  EXPECT_EQ(cursorRow(), 3);
  // A wrap on the bottom row scrolls as well.
  printLineEnd();
  printText("abcdefg");
  EXPECT_EQ(screen.screenText(), "four\nabcde\nfg");
  EXPECT_EQ(cursorRow(), 3);
  EXPECT_EQ(cursorColumn(), 3);
  expectCursorAgrees(screen);
}

struct TabCase {
  const char* name;
  int columns;  // 0: a pipe
  const char* before;
  int column;
  std::vector<std::string> rows;  // after tabbing and printing "X"
};

class ConsoleTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(ConsoleTab, ReachesTheColumnOnThisOrTheNextRow) {
  const TabCase& c = GetParam();
  ScreenTerminal screen(c.columns, 10);
  useTerminal(screen);
  printText(c.before);
  tabToColumn(c.column);
  EXPECT_EQ(cursorColumn(), c.column);
  printText("X");
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(screen.rowText(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
  }
  EXPECT_EQ(screen.rowText(static_cast<int>(c.rows.size()) + 1), "");
  if (c.columns > 0) expectCursorAgrees(screen);
}

INSTANTIATE_TEST_SUITE_P(
    , ConsoleTab,
    ::testing::Values(
        TabCase{"ConsoleRightOfCursor", 20, "abc", 10, {"abc      X"}},
        TabCase{"ConsoleAtTheColumn", 20, "abc", 4, {"abcX"}},
        TabCase{"ConsolePastTheColumn", 20, "abcdefgh", 5, {"abcdefgh", "    X"}},
        TabCase{"ConsoleAfterAFullRow", 8, "abcdefgh", 3, {"abcdefgh", "  X"}},
        TabCase{"PipeRightOfCursor", 0, "abc", 10, {"abc      X"}},
        TabCase{"PipePastTheColumn", 0, "abcdefgh", 5, {"abcdefgh", "    X"}},
        TabCase{"PipeLongLineNoWrap", 0, "abcdefghijklmnopqrstuvwxyz", 30,
                {"abcdefghijklmnopqrstuvwxyz   X"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoveCase {
  int row;
  int column;
  bool moves;
};

class ConsoleMove : public ::testing::TestWithParam<MoveCase> {};

// A 10 x 5 window with the cursor at (3, 4).
TEST_P(ConsoleMove, IgnoresPlacesOutsideTheWindow) {
  const MoveCase& c = GetParam();
  ScreenTerminal screen(10, 5);
  useTerminal(screen);
  printText("a", true);
  printText("b", true);
  printText("cde");
  moveCursor(c.row, c.column);
  const int row = c.moves ? c.row : 3;
  const int column = c.moves ? c.column : 4;
  EXPECT_EQ(cursorRow(), row);
  EXPECT_EQ(cursorColumn(), column);
  expectCursorAgrees(screen);
  printText("Z");
  EXPECT_EQ(screen.charAt(row, column), 'Z');
}

INSTANTIATE_TEST_SUITE_P(, ConsoleMove,
                         ::testing::Values(MoveCase{1, 1, true}, MoveCase{5, 9, true},
                                           MoveCase{2, 7, true}, MoveCase{0, 1, false},
                                           MoveCase{1, 0, false}, MoveCase{1, 11, false},
                                           MoveCase{6, 1, false}, MoveCase{-3, -3, false}),
                         [](const auto& info) {
                           const auto number = [](int n) {
                             return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n);
                           };
                           return std::string(info.param.moves ? "Inside_" : "Outside_") +
                                  number(info.param.row) + "_" + number(info.param.column);
                         });

TEST(Console, UnboundedWindowReachesOnlyRowsAlreadyPrinted) {
  ScreenTerminal screen(10, 0);
  useTerminal(screen);
  for (int i = 0; i < 30; ++i) printText("line", true);
  moveCursor(31, 1);  // the row the cursor is on
  EXPECT_EQ(cursorRow(), 31);
  moveCursor(32, 1);
  EXPECT_EQ(cursorRow(), 31);
  moveCursor(2, 3);
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 3);
  expectCursorAgrees(screen);
}

TEST(Console, PipeHasNoWrapAndNoMoves) {
  ScreenTerminal screen(0, 0);
  useTerminal(screen);
  EXPECT_EQ(consoleColumns(), 0);
  const std::string longLine(200, 'x');
  printText(longLine);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(cursorColumn(), 201);
  moveCursor(1, 1);
  EXPECT_EQ(cursorColumn(), 201);
  printText("y", true);
  EXPECT_EQ(screen.screenText(), longLine + "y");
}

TEST(Console, DrawsEachCellInTheColourSetBeforeIt) {
  ScreenTerminal screen(10, 5);
  useTerminal(screen);
  printText("a");
  setTextColor(15);
  printText("bc");
  setTextColor(8);
  printText("d");
  setTextColor(16);  // not a palette colour: ignored
  setTextColor(-1);
  printText("e");
  const std::vector<int> expected{7, 15, 15, 8, 8};
  for (int column = 1; column <= 5; ++column) {
    EXPECT_EQ(screen.colorAt(1, column), expected[static_cast<std::size_t>(column - 1)]) << column;
  }
  finishConsole();
  EXPECT_EQ(screen.currentColor(), 7);
}

TEST(Console, UseTerminalResetsTheModel) {
  ScreenTerminal first(10, 5);
  useTerminal(first);
  setTextColor(15);
  printText("abc", true);
  ScreenTerminal second(10, 5);
  useTerminal(second);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(cursorColumn(), 1);
  printText("x");
  EXPECT_EQ(second.colorAt(1, 1), 7);
}

TEST(Console, ControlBytesShowAsMarksOnAConsoleAndPassThroughAPipe) {
  ScreenTerminal console(20, 5);
  useTerminal(console);
  printText("a\x1b[2J\x07z\x7f");
  EXPECT_EQ(console.rowText(1), "a?[2J?z?");
  EXPECT_EQ(cursorColumn(), 9);

  ScreenTerminal pipe(0, 0);
  useTerminal(pipe);
  printText("a\x1b[2Jz");
  EXPECT_EQ(pipe.rowText(1), "a\x1b[2Jz");
}

// When printed text reaches the device: a line as one write once it is whole,
// the lines of one text or of one burst together, a redraw at its move.
TEST(Console, HandsEachLineOverWhenItIsWhole) {
  ScreenTerminal screen(40, 10);
  useTerminal(screen);
  printText("Processed ");
  EXPECT_GT(screen.pending(), 0) << "a line is not cut into writes";
  printText("a.png", true);
  EXPECT_EQ(screen.pending(), 0);
  EXPECT_EQ(screen.flushes(), 1);

  printText("one\ntwo\nthree", true);
  EXPECT_EQ(screen.pending(), 0);
  EXPECT_EQ(screen.flushes(), 2);
  printText("four");
  printLineEnd();
  EXPECT_EQ(screen.pending(), 0);

  // A redraw: text over a row, then the cursor back to where it began.
  printText("status");
  moveCursor(cursorRow(), 1);
  EXPECT_EQ(screen.pending(), 0);
}

// Off a terminal whole lines are held, and go out before the printing
// thread blocks (its hook, which the queues run before they wait: see
// BoundedQueue.AThreadLooksAgainAfterItsHookBeforeItWaits), at a flush and
// at a key wait.
TEST(Console, LinesOffATerminalGoOutTogetherBeforeThePrinterBlocks) {
  ScreenTerminal pipe(0, 0);
  pipe.setBatchesLines(true);
  useTerminal(pipe);
  printNameLine("Processed ", "a.png");
  printText("Processed b.png", true);
  printText("one\ntwo", true);
  EXPECT_EQ(pipe.flushes(), 0);
  EXPECT_GT(pipe.pending(), 0);
  EXPECT_TRUE(beforeBlocking());
  EXPECT_EQ(pipe.pending(), 0);
  EXPECT_EQ(pipe.flushes(), 1);
  EXPECT_FALSE(beforeBlocking()) << "nothing held: the caller waits at once";

  printText("Processed c.png", true);
  printText("Processed d.png", true);
  flushConsole();
  EXPECT_EQ(pipe.pending(), 0);
  printText("question? ", true);
  pipe.setEndOfInput(false);
  waitKey();
  EXPECT_EQ(pipe.pending(), 0);
  EXPECT_EQ(pipe.rowText(1), "Processed a.png");
  EXPECT_EQ(pipe.rowText(5), "Processed c.png");
  releaseTerminal();
}

TEST(Console, BurstHoldsItsLinesUntilItEndsOrAKeyIsAwaited) {
  ScreenTerminal screen(40, 10);
  useTerminal(screen);
  {
    const ConsoleBurst outer;
    printText("banner", true);
    {
      const ConsoleBurst inner;
      printText("options", true);
    }
    printText("more", true);
    EXPECT_EQ(screen.flushes(), 0);
    EXPECT_GT(screen.pending(), 0);
  }
  EXPECT_EQ(screen.flushes(), 1);
  EXPECT_EQ(screen.pending(), 0);

  const ConsoleBurst burst;
  printText("question? ");
  screen.setEndOfInput(false);
  waitKey();
  EXPECT_EQ(screen.pending(), 0) << "a key wait never hides what was printed";
}

TEST(Console, SpacesAndRepeatedCharacters) {
  ScreenTerminal screen(80, 5);
  useTerminal(screen);
  EXPECT_EQ(spaces(3), "   ");
  EXPECT_EQ(spaces(0), "");
  EXPECT_EQ(spaces(-4), "");
  EXPECT_EQ(repeatChar(3, '='), "===");
  EXPECT_EQ(repeatChar(2, 200), "\xC8\xC8");
  EXPECT_EQ(repeatChar(0, '='), "");
  EXPECT_EQ(repeatChar(-1, RULE_CODE), "");
  // Not a UTF-8 screen: the rule is drawn with hyphens.
  EXPECT_EQ(repeatChar(4, RULE_CODE), "----");
}

// Records what reaches the backend, on a UTF-8 window of unknown height.
class RecordingTerminal : public Terminal {
 public:
  explicit RecordingTerminal(int columns) : columns_(columns) {}
  bool isConsole() const override { return columns_ > 0; }
  int columns() const override { return columns_; }
  int rows() const override { return 0; }
  bool utf8() const override { return true; }
  void writeText(std::string_view bytes) override { log += std::string(bytes); }
  void writeLineEnd() override { log += "<LE>"; }
  void setColor(int) override {}
  void moveCursor(CursorPosition, CursorPosition) override {}
  void flush() override {}
  void rowFilled() override { log += "<FULL>"; }
  int readKeyByte(int) override { return KEY_END_OF_INPUT; }
  bool keysFromTerminal() const override { return false; }
  std::string log;

 private:
  int columns_;
};

TEST(Console, RuleIsTheBoxLineOnUtf8AndTakesOneColumnEach) {
  RecordingTerminal terminal(4);
  useTerminal(terminal);
  const std::string rule = repeatChar(4, RULE_CODE);
  EXPECT_EQ(rule, "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80");
  printText(rule, true);
  EXPECT_EQ(terminal.log, rule + "<FULL><LE>");
  EXPECT_EQ(cursorRow(), 3);
}

TEST(Console, RuleUsesTheGlyphOfTheTerminalsCharacterSet) {
  struct CodePageTerminal : RecordingTerminal {
    CodePageTerminal() : RecordingTerminal(80) {}
    bool utf8() const override { return false; }
    std::string ruleGlyph() const override { return "\xC4"; }
  } terminal;
  useTerminal(terminal);
  EXPECT_EQ(repeatChar(3, RULE_CODE), "\xC4\xC4\xC4");
}

struct WidthCase {
  const char* name;
  std::string text;
  int row;
  int column;
};

class ConsoleUtf8 : public ::testing::TestWithParam<WidthCase> {};

// On a 6-column UTF-8 window.
TEST_P(ConsoleUtf8, CountsColumnsByCharacterWidth) {
  const WidthCase& c = GetParam();
  RecordingTerminal terminal(6);
  useTerminal(terminal);
  printText(c.text);
  EXPECT_EQ(cursorRow(), c.row);
  EXPECT_EQ(cursorColumn(), c.column);
}

INSTANTIATE_TEST_SUITE_P(
    , ConsoleUtf8,
    ::testing::Values(WidthCase{"Accented", "\xC3\xA9t\xC3\xA9", 1, 4},
                      WidthCase{"WideCountTwo", "\xE6\x97\xA5\xE6\x9C\xAC", 1, 5},  // 日本
                      WidthCase{"WideFillsTheRow", "ab\xE6\x97\xA5\xE6\x9C\xAC", 2, 1},
                      // A wide character that no longer fits starts the next row.
                      WidthCase{"WideDoesNotFit", "abcde\xE6\x97\xA5", 2, 3},
                      WidthCase{"InvalidBytesOneEach", "\xFF\xC3(", 1, 4},
                      WidthCase{"CombiningMarkNoColumn", "e\xCC\x81", 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, TellsTheBackendExactlyWhenARowFills) {
  RecordingTerminal terminal(4);
  useTerminal(terminal);
  printText("abcdefgh");
  printText("ij", true);
  EXPECT_EQ(terminal.log, "abcd<FULL>efgh<FULL>ij<LE>");
}

// Plain ASCII goes to the backend in runs; cut into one call per character,
// the same text must reach it the same way: the same bytes, the same rows
// filled at the same places, the cursor in the same cell.
TEST(Console, TextInOneCallOrACallPerCharacterReachesTheBackendAlike) {
  const std::string texts[] = {
      "Processed photo-0001.png",
      "ab\xC3\xA9" "cdefghij",                      // a two-byte character among ASCII
      "abc\xE6\x97\xA5" "de\xE6\x9C\xAC" "fg",   // wide ones that do not fit at a row's end
      "a\x1b[2J\x07z\x7f" "end",                    // controls shown as marks
      "one\ntwo words\n\nthree",
      "e\xCC\x81" "abcdefg\xE2\x80\xAE" "hij\xFF",  // a combining mark, an override, a stray byte
  };
  for (const int width : {0, 1, 2, 3, 4, 5, 7}) {
    for (const std::string& text : texts) {
      for (const int indent : {0, 1, 3}) {
        RecordingTerminal whole(width);
        useTerminal(whole);
        printText(std::string(static_cast<std::size_t>(indent), '.'));
        printText(text, true);
        const int row = cursorRow();
        const int column = cursorColumn();

        RecordingTerminal pieces(width);
        useTerminal(pieces);
        printText(std::string(static_cast<std::size_t>(indent), '.'));
        std::string_view rest = text;
        while (!rest.empty()) {
          const std::size_t length = nextGlyph(rest, true).length;
          printText(rest.substr(0, length));
          rest.remove_prefix(length);
        }
        printLineEnd();
        const std::string where = "width " + std::to_string(width) + ", indent " + std::to_string(indent) + ": " + text;
        EXPECT_EQ(whole.log, pieces.log) << where;
        EXPECT_EQ(row, cursorRow()) << where;
        EXPECT_EQ(column, cursorColumn()) << where;
      }
    }
  }
}

// A console window made narrower than the column the cursor is on (Windows
// consoles can be resized): the next character still goes out and fills the row.
TEST(Console, TextPastTheLastColumnOfANarrowedWindowFillsTheRow) {
  struct Narrowing : RecordingTerminal {
    Narrowing() : RecordingTerminal(8) {}
    int columns() const override { return narrow ? 4 : 8; }
    bool narrow = false;
  } terminal;
  useTerminal(terminal);
  printText("abcdef");
  terminal.narrow = true;
  printText("xyzuvw", true);
  EXPECT_EQ(terminal.log, "abcdefx<FULL>yzuv<FULL>w<LE>");
  EXPECT_EQ(cursorRow(), 4);
}

// A file's report: the text and the name as shownName shows it, one line,
// handed over once, on a console and in a pipe.
TEST(Console, NameLineIsTheTextAndTheShownNameInOneHandover) {
  struct Counting : RecordingTerminal {
    using RecordingTerminal::RecordingTerminal;
    void flush() override { log += "<OUT>"; }
  };
  const std::string names[] = {"f000001.bin", "a\x1b]0;x\x07.png", "\xE6\x97\xA5\xE6\x9C\xAC.png", "x\x9b" "2J",
                               "photo\xE2\x80\xAEgnp.exe", "a\nb", ""};
  for (const int width : {0, 12}) {
    for (const std::string& name : names) {
      Counting line(width);
      useTerminal(line);
      printNameLine("Unable to process ", name);
      Counting reference(width);
      useTerminal(reference);
      printText("Unable to process " + shownName(name), true);
      EXPECT_EQ(line.log, reference.log) << name;
      EXPECT_EQ(line.log.find("<OUT>"), line.log.size() - 5) << name;
    }
  }
}

class ConsoleKeys : public ::testing::Test {
 protected:
  ScreenTerminal screen{80, 25};
  void SetUp() override { useTerminal(screen); }
};

TEST_F(ConsoleKeys, PollTakesTheOldestKeyAndIsEmptyWithout) {
  screen.queueKeys("yn");
  EXPECT_EQ(pollKey(), "y");
  EXPECT_EQ(pollKey(), "n");
  EXPECT_EQ(pollKey(), "");
  EXPECT_TRUE(keyInputEnded());
}

TEST_F(ConsoleKeys, DecodesEscapeSequencesFromATerminal) {
  screen.setKeysFromTerminal(true);
  screen.queueKeys("\x1b[Ay\x1b[200~\x1bOPq\x1b");
  EXPECT_EQ(pollKey(), "\xFF\x48");  // up
  EXPECT_EQ(pollKey(), "y");
  // The unknown sequence is no key; F1 follows it.
  EXPECT_EQ(pollKey(), "\xFF\x3B");
  EXPECT_EQ(pollKey(), "q");
  EXPECT_EQ(pollKey(), "\x1b");
  EXPECT_EQ(pollKey(), "");
}

TEST_F(ConsoleKeys, LoneEscapeIsAKeyWhenNothingFollows) {
  screen.setKeysFromTerminal(true);
  screen.setEndOfInput(false);
  screen.queueKeys("\x1b");
  EXPECT_EQ(pollKey(), "\x1b");
  EXPECT_EQ(pollKey(), "");
  EXPECT_FALSE(keyInputEnded());
}

TEST_F(ConsoleKeys, BytesFromAPipeAreKeysOneByOne) {
  screen.setKeysFromTerminal(false);
  screen.queueKeys("\x1b[A");
  EXPECT_EQ(pollKey(), "\x1b");
  EXPECT_EQ(pollKey(), "[");
  EXPECT_EQ(pollKey(), "A");
}

TEST_F(ConsoleKeys, PrefixedKeysStayWhole) {
  screen.setKeysPrefixed(true);
  screen.queueKeys("\xFF\x26y\xFF\xFF\x1b[A\xFF");
  EXPECT_EQ(pollKey(), "\xFF\x26");
  EXPECT_EQ(pollKey(), "y");
  EXPECT_EQ(pollKey(), "\xFF\xFF");  // a typed byte 255, matching no answer
  EXPECT_EQ(pollKey(), "\x1b");       // no escape sequences from such a console
  EXPECT_EQ(pollKey(), "[");
  EXPECT_EQ(pollKey(), "A");
  EXPECT_EQ(pollKey(), "\xFF");       // cut off by the end of input
  EXPECT_EQ(pollKey(), "");
}

TEST_F(ConsoleKeys, WaitLeavesTheKeyQueued) {
  screen.queueKeys("a");
  waitKey();
  waitKey();
  EXPECT_EQ(pollKey(), "a");
  EXPECT_EQ(screen.blockingReads(), 0);
}

TEST_F(ConsoleKeys, WaitReturnsAtOnceAtTheEndOfInput) {
  waitKey();
  EXPECT_TRUE(keyInputEnded());
  EXPECT_EQ(screen.blockingReads(), 0);
  EXPECT_EQ(pollKey(), "");
}

TEST_F(ConsoleKeys, WaitWithNothingQueuedBlocksOnce) {
  screen.setEndOfInput(false);
  waitKey();
  EXPECT_EQ(screen.blockingReads(), 1);
  EXPECT_FALSE(keyInputEnded());
}

}  // namespace
}  // namespace quorrin
