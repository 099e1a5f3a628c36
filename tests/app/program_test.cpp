// The driver in process, on the in-memory screen: banner layout per width,
// the option rows it registers, its long options' rows and the lists made
// from them, and its two tests on the parsed arguments.

#include "app/program.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "support/case_name.h"
#include "support/program_rows.h"
#include "support/screen_terminal.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

// Cases that look at printed output go through ProgramTest::run, which makes a ScreenTerminal the
// current one and hands the words to runProgram; the exit status and the text left on that screen
// are then compared. Cases on the option rows call registerProgramOptions or programLongOptions
// directly with a local ProgramState and need no screen. The listing case does both, so what the
// driver prints is held to lines built from the same rows. Each run gets a screen of its own, so
// row numbers count from the start of that run.
constexpr const char* kTitle = testing::BANNER_TITLE;
constexpr const char* kLayout = testing::BANNER_LAYOUT;

class ProgramTest : public ::testing::Test {
 protected:
  // Runs the driver as program entry would, on `screen`, with `words` as the
  // arguments after the program's own name.
  int run(ScreenTerminal& screen, std::vector<std::string> words) {
    // Before the run, or its output would not land on the screen the case reads.
    useTerminal(screen);
    // `words` is a copy, so the caller's list stays without the program's name and can still label
    // a failure.
    words.insert(words.begin(), "quorrin");
    return runProgram(ArgumentList(words));
  }
};

// Indents are written out as numbers rather than computed, so the test does not repeat the
// centring it checks.
struct BannerCase {
  int width;
  int titleIndent;
  int layoutIndent;
};

class BannerLayout : public ProgramTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerLayout, CentresEachLineOnTheWidth) {
  const BannerCase c = GetParam();
  ScreenTerminal screen(c.width, 40);
  run(screen, {"-Hex"});

  EXPECT_EQ(screen.rowText(1), std::string(c.width, '-'));
  EXPECT_EQ(screen.rowText(2), std::string(c.titleIndent, ' ') + kTitle);
  const std::string terms = screen.rowText(3);
  EXPECT_NE(terms.find("MIT License"), std::string::npos);
  const std::size_t termsIndent = terms.find_first_not_of(' ');
  // Both halves round down, as in the cases' indents; the row's text has no trailing blanks, so
  // its size less the indent is the length of the terms.
  EXPECT_EQ(static_cast<int>(termsIndent),
            c.width / 2 - static_cast<int>(terms.size() - termsIndent) / 2);

  // The layout line wraps when it is wider than the console.
  int row = 4;
  const std::string layout = std::string(c.layoutIndent, ' ') + kLayout;
  // One expected row per slice of the width: at 60 columns the layout line takes a full row and a
  // shorter one, since substr stops at the end of the text. `row` ends on the closing rule.
  for (std::size_t at = 0; at < layout.size(); at += static_cast<std::size_t>(c.width)) {
    EXPECT_EQ(screen.rowText(row++), layout.substr(at, static_cast<std::size_t>(c.width)));
  }
  // The closing rule fills its row; its line end leaves the next row empty.
  EXPECT_EQ(screen.rowText(row), std::string(c.width, '-'));
  EXPECT_EQ(screen.rowText(row + 1), "");
  EXPECT_EQ(screen.rowText(row + 2), ":: Parsing command line parameters");
  // The driver sets no colour: all of it in the starting grey.
  for (int column = 1; column <= c.width; ++column) EXPECT_EQ(screen.colorAt(2, column), 7);
}

// Half the title is 15 columns, so 60 gives 30 - 15 = 15 and 81 gives 40 - 15 = 25, the same as
// 80. Half the layout line is 39: 80 gives 1, 120 gives 21, and 60 would give -9, which is held at
// 0.
INSTANTIATE_TEST_SUITE_P(, BannerLayout,
                         ::testing::Values(BannerCase{60, 15, 0}, BannerCase{80, 25, 1},
                                           BannerCase{81, 25, 1}, BannerCase{120, 45, 21}),
                         [](const auto& info) { return "Width" + std::to_string(info.param.width); });

// 78 characters on 80 columns give an indent of 40 - 39 = 1, so the line keeps clear of both
// edges.
TEST_F(ProgramTest, BannerTermsLineFitsOneLine) {
  ScreenTerminal screen(80, 40);
  run(screen, {"-Hex"});
  const std::string terms = screen.rowText(3);
  EXPECT_LE(terms.size() - terms.find_first_not_of(' '), 78u);
}

TEST_F(ProgramTest, RegistersTheSixRowsInOrder) {
  ProgramState state;
  OptionTable table;
  ASSERT_TRUE(registerProgramOptions(table, state));
  const std::vector<std::string> names{"-Usage", "-Replace", "-Hex", "-JavaScript", "-Input", "-Output"};
  const std::vector<std::string> shorts{"-U", "-R", "-H", "-JS", "-I", "-O"};
  // Stops here on a wrong count, because the checks below index the rows by position.
  ASSERT_EQ(table.entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.entries[i].name, names[i]);
    EXPECT_EQ(table.entries[i].shortName, shorts[i]);
  }
  EXPECT_TRUE(table.entries[0].isUsageOption());
  EXPECT_EQ(table.entries[1].valueOrCount, FLAG_REPLACE);
  EXPECT_EQ(table.entries[2].valueOrCount, FLAG_HEX);
  EXPECT_EQ(table.entries[3].valueOrCount, FLAG_JAVASCRIPT);
  EXPECT_EQ(table.entries[4].parameterPattern, "SRC:Input");
  EXPECT_EQ(table.entries[5].parameterPattern, "OUT:Output");
}

// What --help, the listing, the report and the docs' tests take from each
// row must be there, and fit together.
TEST_F(ProgramTest, LongOptionRowsCarryWhatTheirListsNeed) {
  ProgramState state;
  const LongOptions options = programLongOptions(state);
  std::set<std::string> names;
  // Seeded with the keys already taken, so a long option whose report key came out as "hex" fails
  // just as two options sharing a key do.
  std::set<std::string> keys{"input", "replace", "hex", "javaScript"};  // the report's own
  for (const LongOption& option : options) {
    SCOPED_TRACE(option.name);
    EXPECT_EQ(option.name.rfind("--", 0), 0u);
    EXPECT_TRUE(names.insert(option.name).second) << "a second row of this name";
    if (option.report) {
      EXPECT_TRUE(keys.insert(reportKey(option.name)).second) << "a report key taken";
    }
    // An option with a fixed choice of words needs a label for its value, and completes from those
    // words rather than from any other source.
    if (!option.values.empty()) {
      EXPECT_FALSE(option.valueLabel.empty()) << "words to choose but no value";
      EXPECT_EQ(option.completion, ValueCompletion::Nothing) << "its words are what completes";
    }
    // Hidden rows still have their name, key and values checked above; only the description is not
    // asked of them.
    if (option.hidden) continue;
    // Either one description for the whole option or one per word: with three words, one or three
    // pass and two fail.
    EXPECT_TRUE(option.help.size() == 1 || (!option.values.empty() && option.help.size() == option.values.size()))
        << option.help.size() << " descriptions";
  }
  for (const std::string& line : longOptionHelpLines(options)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(ProgramTest, LongOptionListingAnswersAloneAndHelpDoesNotShowIt) {
  ProgramState state;
  const LongOptions options = programLongOptions(state);
  std::string listing;
  for (const std::string& line : longOptionListing(options)) listing += line + "\n";
  // The second list puts other options first: the listing must still be the whole output, with no
  // banner before it and status 0.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--list-long-options"}, {"-Hex", "--stdout", "--list-long-options"}}) {
    ScreenTerminal screen(0, 0);
    EXPECT_EQ(run(screen, words), 0) << testing::caseName(words);
    EXPECT_EQ(screen.screenText() + "\n", listing) << testing::caseName(words);
  }
  EXPECT_EQ(listing.find("--list-long-options"), std::string::npos);

  ScreenTerminal help(0, 0);
  EXPECT_EQ(run(help, {"--help"}), 0);
  const std::string text = help.screenText();
  std::string rows;
  for (const std::string& line : longOptionHelpLines(options)) rows += line + "\n";
  // The long options must follow the -Usage row directly and end with an empty line, so a row
  // missing, added or out of order breaks the match.
  EXPECT_NE(text.find("  -Usage, -U              show the usage screen and wait for a key\n" + rows + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("--list-long-options"), std::string::npos);
}

struct DriverCase {
  std::vector<std::string> words;
  int status;
  std::string lastLine;  // the last line printed, "" to skip
};

class DriverTests : public ProgramTest, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverTests, StopsAtTheFirstMissingPath) {
  const DriverCase& c = GetParam();
  ScreenTerminal screen(0, 0);
  EXPECT_EQ(run(screen, c.words), c.status);
  const std::string text = screen.screenText();
  if (!c.lastLine.empty()) {
    // A shorter text would make the subtraction below wrap round and substr throw, so the case
    // ends here instead.
    ASSERT_GE(text.size(), c.lastLine.size());
    EXPECT_EQ(text.substr(text.size() - c.lastLine.size()), c.lastLine) << text;
  }
}

// With both paths missing the output is the one reported, so "-Hex" alone names it. "-Output"
// takes the next word whatever it looks like: in the last case "-Hex" becomes the output's name
// and only the input is missing. An unknown argument ends the run before either path is tested,
// and -Usage among other words does not end it.
INSTANTIATE_TEST_SUITE_P(
    , DriverTests,
    ::testing::Values(
        DriverCase{{"-Hex"}, 1, "   Convert to Hex instead of Base64\nOutput file not specified"},
        DriverCase{{"-Output", "page"}, 1, "No input file or mask specified"},
        DriverCase{{"-Input", "*.png"}, 1, "Output file not specified"},
        DriverCase{{"-Hex", "-Usage", "-Input", "x"}, 1, "Output file not specified"},
        DriverCase{{"-i", "a.png", "-I", "b.png"}, 1, "Output file not specified"},
        DriverCase{{"-Bogus"}, 1, "   Argument unknown: \"-Bogus\""},
        DriverCase{{"-Output", "-Hex"}, 1, "No input file or mask specified"}),
    [](const auto& info) { return testing::caseName(info.param.words); });

TEST_F(ProgramTest, NoArgumentsShowTheUsageScreenAndNothingElse) {
  ScreenTerminal screen(0, 0);
  EXPECT_EQ(run(screen, {}), 1);
  const std::string text = screen.screenText();
  EXPECT_NE(text.find("Syntax: QUORRIN.EXE [Commands]"), std::string::npos);
  EXPECT_NE(text.find("Output HTML\n\nFor more information, please see the readme file."), std::string::npos);
  // Neither the parsing heading nor a missing path may show: the run ends with status 1 before it
  // gets that far.
  EXPECT_EQ(text.find(":: Parsing"), std::string::npos);
  EXPECT_EQ(text.find("not specified"), std::string::npos);
}

}  // namespace
}  // namespace quorrin
