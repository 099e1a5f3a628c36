// The usage screen and the syntax line, cell by cell with their colours, on
// the in-memory screen.

#include "options/help_screens.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "support/program_rows.h"
#include "support/screen_terminal.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

// The tests only draw rows and never run a handler. This one exists so that a row can carry a
// parameter text such as "A:First".
void ignoreParameters(const std::vector<std::string>&) {}

/// One expected row: its text and, under each character, its colour:
/// 'W' bright white (15), 'g' light grey (7), 'd' dark grey (8); a blank
/// means any colour (blank cells show none).
struct Row {
  std::string text;
  std::string colors;
};

// A blank or any other letter gives -1, which expectRows skips, so a mistyped code checks nothing.
int colorOf(char code) {
  switch (code) {
    case 'W': return 15;
    case 'g': return 7;
    case 'd': return 8;
    default: return -1;
  }
}

// The text must match in full, but colours are checked only as far as the colour string reaches. A
// single "g" therefore tests just the first character of its row.
void expectRows(const ScreenTerminal& screen, int firstRow, const std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = firstRow + static_cast<int>(i);
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(screen.rowText(row), rows[i].text);
    for (std::size_t c = 0; c < rows[i].colors.size(); ++c) {
      const int expected = colorOf(rows[i].colors[c]);
      if (expected < 0) continue;
      // The string counts from 0 and the screen from 1, so the '-' at index 3 of a row is looked
      // up in column 4.
      const int column = static_cast<int>(c) + 1;
      EXPECT_EQ(screen.colorAt(row, column), expected) << "column " << column;
    }
  }
}

class HelpScreens : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the state handed to the registration outlives the
  // table declared after it.
  ProgramState state_;
  OptionTable table_;
  UsageTexts texts_ = testing::programUsageTexts();
};

TEST_F(HelpScreens, UsageScreenOfTheProgramRows) {
  ASSERT_TRUE(testing::registerProgramRows(table_, state_));
  ScreenTerminal screen(80, 25);
  // showUsage is given no screen, so this one has to be put in use before the call.
  useTerminal(screen);
  showUsage(table_, texts_);

  // The widest row sets the column for all: 3 blanks, "-Output", a blank and "<Output>" end in
  // column 19, and after one blank the descriptions start in column 21. In names the dash and the
  // capitals are bright, as both J and S in "-JavaScript"; parameters are dark grey with their
  // brackets.
  expectRows(screen, 1, {
      {"Syntax: QUORRIN.EXE [Commands]",
       "ggggggg ggggggggggg gggggggggg"},
      {"   -Usage           Show usage",
       "   WWgggg           WWWW WWWWW"},
      {"   -Replace         Always overwrite existing files",
       "   WWgggggg         WWWWWW WWWWWWWWW WWWWWWWW WWWWW"},
      {"   -Hex             Convert to Hex instead of Base64",
       "   WWgg             WWWWWWW WW WWW WWWWWWW WW WWWWWW"},
      {"   -JavaScript      Write as JavaScript variables",
       "   WWgggWggggg      WWWWW WW WWWWWWWWWW WWWWWWWWW"},
      {"   -Input <Input>   File (or mask) to embed",
       "   WWgggg ddddddd   WWWW WWW WWWWW WW WWWWW"},
      {"   -Output <Output> Output HTML",
       "   WWggggg dddddddd WWWWWW WWWW"},
      {"", ""},
      {"For more information, please see the readme file.",
       "ggg gggg gggggggggggg gggggg ggg ggg gggggg ggggg"},
  });
  // Nine rows were printed and the footer ends its line too, so the cursor waits at the start of
  // row 10, with the colour back at light grey.
  EXPECT_EQ(screen.rowText(10), "");
  EXPECT_EQ(screen.cursor().row, 10);
  EXPECT_EQ(screen.cursor().column, 1);
  EXPECT_EQ(screen.currentColor(), 7);

  std::string expected;
  for (const std::string& line : testing::programUsageLines()) expected += line + "\n";
  // The screen's text has no line break after its last row, so the one added by the loop is taken
  // off.
  expected.pop_back();
  EXPECT_EQ(screen.screenText(), expected);
}

TEST_F(HelpScreens, WideHandlerRowPutsItsDescriptionOnTheNextRow) {
  // Width of "-Pair" is 5 + 16 + 1 - 2 = 20, so descriptions go to column 24,
  // but the row shows " <First> <Second>" and ends in column 25.
  ASSERT_TRUE(registerOption(table_, "-Usage", std::monostate{}, "0", "Show usage"));
  ASSERT_TRUE(registerOption(table_, "-Pair", OptionHandler{ignoreParameters}, "A:First B:Second", "Two names"));
  ScreenTerminal screen(80, 25);
  useTerminal(screen);
  showUsage(table_, texts_);

  const std::string indent(23, ' ');
  // Checking starts at row 2, below the syntax line. "-Usage" ends in column 9, and 14 blanks
  // bring its description to column 24, the same column the wide row uses one line further down.
  expectRows(screen, 2, {
      {"   -Usage" + std::string(14, ' ') + "Show usage",
       "   WWgggg" + std::string(14, ' ') + "WWWW WWWWW"},
      {"   -Pair <First> <Second>",
       "   WWggg ddddddd dddddddd"},
      {indent + "Two names", indent + "WWW WWWWW"},
      {"", ""},
      {testing::HELP_FOOTER, "g"},
  });
}

TEST_F(HelpScreens, EntryWithoutNameIsLeftOffButWidensTheColumn) {
  ASSERT_TRUE(registerOption(table_, "-Usage", std::monostate{}, "0", "Show usage"));
  // The last registration with an empty name stays in the table, unshown.
  ASSERT_TRUE(registerOption(table_, "", OptionHandler{ignoreParameters}, "X:AVeryLongLabel", "hidden"));
  // Two entries prove that the nameless row was stored, so its absence from the screen is the work
  // of showUsage and not of a refused registration.
  ASSERT_EQ(table_.entries.size(), 2u);
  // Without a program name the syntax line keeps the blanks on both sides of it, hence the two in
  // "Syntax:  [Commands]".
  texts_ = UsageTexts{};
  ScreenTerminal screen(80, 25);
  useTerminal(screen);
  showUsage(table_, texts_);

  // Width 0 + 16 + 1 - 1 = 16: column 20. No footer, so no empty line either.
  EXPECT_EQ(screen.screenText(), "Syntax:  [Commands]\n   -Usage          Show usage");
  // Only the syntax line and one option row were printed, which leaves the cursor in row 3.
  EXPECT_EQ(screen.cursor().row, 3);
}

TEST_F(HelpScreens, EmptyDescriptionEndsTheRowAtTheColumn) {
  std::int32_t flags = 0;
  ASSERT_TRUE(registerOption(table_, "-A", &flags, "1", ""));
  ASSERT_TRUE(registerOption(table_, "-Bee", &flags, "2", "b"));
  ASSERT_TRUE(registerOption(table_, "-Out", OptionHandler{ignoreParameters}, "OUT:File", "c"));  // column 16
  ScreenTerminal screen(80, 25);
  useTerminal(screen);
  showUsage(table_, texts_);
  // The row must still end its line without a description, or "-Bee" would not be found in row 3.
  EXPECT_EQ(screen.rowText(2), "   -A");
  // "-Out" is the widest: 4 + 8 + 1 - 1 = 12, which gives column 16. Here 3 blanks, 4 characters
  // and 8 blanks fill 15 columns, so b stands right above c.
  EXPECT_EQ(screen.rowText(3), "   -Bee        b");
  EXPECT_EQ(screen.rowText(4), "   -Out <File> c");
}

// The index is the row's place in the order of registration, counted from 0, so the cases depend
// on that order.
struct SyntaxCase {
  std::size_t index;
  Row row;
};

TEST_F(HelpScreens, SyntaxLineQuotesNameAndParameters) {
  ASSERT_TRUE(testing::registerProgramRows(table_, state_));
  // Both quotes are light grey, also the closing one after a dark grey parameter.
  const SyntaxCase cases[] = {
      {0, {"\"-Usage\"", "gWWggggg"}},
      {2, {"\"-Hex\"", "gWWggg"}},
      {3, {"\"-JavaScript\"", "gWWgggWgggggg"}},
      {4, {"\"-Input <Input>\"", "gWWgggg dddddddg"}},
      {5, {"\"-Output <Output>\"", "gWWggggg ddddddddg"}},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.row.text);
    // Each case gets an empty screen, so its line is always in row 1.
    ScreenTerminal screen(80, 5);
    useTerminal(screen);
    setTextColor(15);  // the syntax sets its own colours, whatever came before
    printOptionSyntax(table_, c.index);
    expectRows(screen, 1, {c.row});
    EXPECT_EQ(screen.cursor().row, 2);
    EXPECT_EQ(screen.cursor().column, 1);
    EXPECT_EQ(screen.currentColor(), 7);
  }
}

TEST_F(HelpScreens, SyntaxLineFollowsTheMissingParametersLead) {
  ASSERT_TRUE(registerOption(table_, "-Pair", OptionHandler{ignoreParameters}, "A:First B:Second", ""));
  ScreenTerminal screen(80, 5);
  useTerminal(screen);
  // The lead fills 23 columns and ends no line, so the opening quote must follow in column 24 of
  // the same row.
  printText("   Missing parameters: ");
  printOptionSyntax(table_, 0);
  expectRows(screen, 1, {{"   Missing parameters: \"-Pair <First> <Second>\"",
                          "   ggggggg ggggggggggg gWWggg ddddddd ddddddddg"}});
}

TEST_F(HelpScreens, UsageWaitReturnsAtOnceAtEndOfInput) {
  ASSERT_TRUE(testing::registerProgramRows(table_, state_));
  ScreenTerminal screen(80, 25);
  screen.setEndOfInput(true);
  useTerminal(screen);
  showUsage(table_, texts_);
  // No blocking read means that the wait saw the end of input by itself instead of asking for a
  // key that cannot come.
  EXPECT_EQ(screen.blockingReads(), 0);
  EXPECT_TRUE(keyInputEnded());
}

TEST_F(HelpScreens, UsageWaitLeavesTheKeyQueued) {
  ASSERT_TRUE(testing::registerProgramRows(table_, state_));
  ScreenTerminal screen(80, 25);
  screen.queueKeys("x");
  // Input stays open here, so it is the queued key and not the end of input that lets showUsage
  // return.
  screen.setEndOfInput(false);
  useTerminal(screen);
  showUsage(table_, texts_);
  // The key is still there to be polled: the wait notices it but does not take it, leaving it to
  // whoever reads next.
  EXPECT_EQ(pollKey(), "x");
}

}  // namespace
}  // namespace quorrin
