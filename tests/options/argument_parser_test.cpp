// The parser against the program's option rows: what each command line prints,
// its result and what it did to the flags and handlers; parameter mapping.

#include "options/argument_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "support/program_rows.h"
#include "support/screen_terminal.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

// Each parsing test fills an OptionTable, makes a ScreenTerminal the current terminal and hands a
// word list to parseCommandLine, then compares the result with the screen text, the flag bits and
// the parameters that reached the handlers. The program's rows write into a ProgramState, while
// handler calls are read from a shared record, testing::handlerCalls(), that lives outside the
// fixture. Rows have to be registered before the parse. Long options get a fixture of their own,
// which also holds reachedLongOptions to what the parse then applies. Parameter mapping is tested
// by direct calls to mapParameters, with no table or screen.
constexpr const char* HEADER = ":: Parsing command line parameters";

// Splits the screen at its newlines and keeps empty lines in between, so a stray blank line makes
// a comparison fail. A screen with no text gives an empty list, not one empty line.
std::vector<std::string> screenLines(const ScreenTerminal& screen) {
  std::vector<std::string> lines;
  const std::string text = screen.screenText();
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // On the last line `end` is npos, so the count is far too large; substr cuts it at the end of
    // the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Appends the usage lines to its own copy of `before`. With no argument the screen is the usage
// alone, as for an empty command line; with {HEADER} it is what "-Usage" in first place prints.
std::vector<std::string> usageScreen(std::vector<std::string> before = {}) {
  for (const std::string& line : testing::programUsageLines()) before.push_back(line);
  return before;
}

class ArgumentParser : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running on a half-filled table. Tests compare
  // handlerCalls() without clearing it first, so the record has to be empty once this is done.
  void SetUp() override { ASSERT_TRUE(testing::registerProgramRows(table_, state_)); }

  /// Parses `words` (the arguments after the program's name) on `screen`.
  int parse(ScreenTerminal& screen, std::vector<std::string> words) {
    useTerminal(screen);
    // Index 0 holds the program's name, as in a real command line, so an empty `words` still gives
    // a list of one.
    words.insert(words.begin(), "quorrin");
    return parseCommandLine(table_, ArgumentList(std::move(words)), testing::programUsageTexts());
  }

  ProgramState state_;
  OptionTable table_;
};

// One command line and everything it may leave behind. `lines` is the whole screen, header
// included, and `input` and `output` list the parameters each handler got, in order and after
// mapping, so "page" for -Output appears as "page.html".
struct ParseCase {
  const char* label;
  std::vector<std::string> words;
  std::vector<std::string> lines;
  int result;
  // The sum of the bits set: 1 for -Replace, 2 for -Hex, 4 for -JavaScript. "-js -r" therefore
  // gives 5.
  std::int32_t flags;
  std::vector<std::string> input;
  std::vector<std::string> output;
};

// Has to stay above PARSE_CASES: objects at namespace scope in one file are initialised in order
// of definition, and the table copies this vector while it is being built.
const std::vector<std::string> HEX_ECHO = {HEADER, ":: OPTIONS",
                                           "   Convert to Hex instead of Base64"};

// `after` follows directly, without a second ":: OPTIONS", because the heading is printed once
// however many flags are echoed.
std::vector<std::string> withHexEcho(std::vector<std::string> after) {
  std::vector<std::string> lines = HEX_ECHO;
  lines.insert(lines.end(), after.begin(), after.end());
  return lines;
}

// Usage is printed only when asked for by the first argument or when that is missing or empty, and
// then the result is 1. A later -Usage or empty argument just ends the scan with 0. An option that
// takes a parameter takes the next word whatever it looks like, so "-Output -Hex" yields
// "-Hex.html" and no flag. An error ends the scan with 1 but undoes nothing: "-Hex -Bogus
// -Replace" leaves flags at 2, with bit 1 never set.
const ParseCase PARSE_CASES[] = {
    {"NoArguments", {}, usageScreen(), 1, 0, {}, {}},
    {"EmptyFirstArgument", {"", "-Hex"}, usageScreen(), 1, 0, {}, {}},
    {"UsageFirst", {"-Usage"}, usageScreen({HEADER}), 1, 0, {}, {}},
    {"UsageShortLower", {"-u", "-Hex"}, usageScreen({HEADER}), 1, 0, {}, {}},
    {"UsageUpper", {"-USAGE"}, usageScreen({HEADER}), 1, 0, {}, {}},
    {"UsageAfterFlag", {"-Hex", "-Usage"}, HEX_ECHO, 0, 2, {}, {}},
    {"UsageStopsTheScan", {"-Hex", "-Usage", "-Bogus"}, HEX_ECHO, 0, 2, {}, {}},
    {"HexLower", {"-hex"}, HEX_ECHO, 0, 2, {}, {}},
    {"HexUpper", {"-HEX"}, HEX_ECHO, 0, 2, {}, {}},
    {"HexShortLower", {"-h"}, HEX_ECHO, 0, 2, {}, {}},
    {"HexShort", {"-H"}, HEX_ECHO, 0, 2, {}, {}},
    {"HexInSpaces", {" -Hex "}, HEX_ECHO, 0, 2, {}, {}},
    {"FlagTwiceEchoedOnce", {"-Hex", "-h"}, HEX_ECHO, 0, 2, {}, {}},
    {"TwoFlagsOneHeading",
     {"-Hex", "-Replace"},
     withHexEcho({"   Always overwrite existing files"}),
     0, 3, {}, {}},
    {"JavaScriptShortForm",
     {"-js", "-r"},
     {HEADER, ":: OPTIONS", "   Write as JavaScript variables",
      "   Always overwrite existing files"},
     0, 5, {}, {}},
    {"ParameterLooksLikeOption", {"-Output", "-Hex"}, {HEADER}, 0, 0, {}, {"-Hex.html"}},
    {"OutputLast",
     {"-Output"},
     {HEADER, "   Missing parameters: \"-Output <Output>\""},
     1, 0, {}, {}},
    {"EmptyParameterIsMissing",
     {"-Input", "", "x"},
     {HEADER, "   Missing parameters: \"-Input <Input>\""},
     1, 0, {}, {}},
    {"FlagStaysAfterMissingParameter",
     {"-Replace", "-Output"},
     {HEADER, ":: OPTIONS", "   Always overwrite existing files",
      "   Missing parameters: \"-Output <Output>\""},
     1, 1, {}, {}},
    {"LaterParameterWins",
     {"-Input", "a.png", "-Input", "b.png"},
     {HEADER}, 0, 0, {"a.png", "b.png"}, {}},
    {"ShortFormsWithParameters",
     {"-i", "*.png", "-O", "page"},
     {HEADER}, 0, 0, {"*.png"}, {"page.html"}},
    {"ParametersTakenUntrimmed",
     {"-Input", " -Output ", "-Output", "my page.HTML"},
     {HEADER}, 0, 0, {" -Output "}, {"my page.HTML"}},
    {"HandlersBeforeUsageStay",
     {"-Input", "a", "-u", "-Output"},
     {HEADER}, 0, 0, {"a"}, {}},
    {"LonelyParameter",
     {"page.html"},
     {HEADER, "   Lonely parameter: \"page.html\""},
     1, 0, {}, {}},
    {"UnknownArgument",
     {"-Hex", "-Bogus", "-Replace"},
     withHexEcho({"   Argument unknown: \"-Bogus\""}),
     1, 2, {}, {}},
    {"LeadingSpaceMakesItLonely",
     {" -Bogus"},
     {HEADER, "   Lonely parameter: \" -Bogus\""},
     1, 0, {}, {}},
    {"SpacesOnlyIsLonely",
     {"   "},
     {HEADER, "   Lonely parameter: \"   \""},
     1, 0, {}, {}},
    {"EmptyArgumentEndsTheScan", {"-Hex", "", "-Bogus"}, HEX_ECHO, 0, 2, {}, {}},
    {"EveryArgumentUsed",
     {"-Hex", "-Input", "*.png", "-Output", "page"},
     HEX_ECHO, 0, 2, {"*.png"}, {"page.html"}},
};

// GoogleTest finds this through the namespace of ParseCase, so it must stay beside the type;
// failures then show the label instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

// ArgumentParser derives from the plain Test class, so the parameter comes in through
// WithParamInterface; SetUp and parse() are inherited unchanged.
class ParseCommandLine : public ArgumentParser,
                         public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseCommandLine, PrintsItsLinesAndAppliesTheOptions) {
  const ParseCase& c = GetParam();
  ScreenTerminal screen(100, 60);
  EXPECT_EQ(parse(screen, c.words), c.result);
  EXPECT_EQ(screenLines(screen), c.lines);
  EXPECT_EQ(state_.flags, c.flags);
  EXPECT_EQ(testing::handlerCalls().input, c.input);
  EXPECT_EQ(testing::handlerCalls().output, c.output);
  // The state keeps the last parameter each handler was given.
  EXPECT_EQ(state_.inputMask, c.input.empty() ? "" : c.input.back());
  EXPECT_EQ(state_.outputPath, c.output.empty() ? "" : c.output.back());
  // Whatever way the parse ended, after an error line too, the colour must be back at 7.
  EXPECT_EQ(screen.currentColor(), 7);
}

// Labels become part of the test names, so each must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(, ParseCommandLine, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.label); });

// Flags are ORed into the state, not assigned: the 16 set beforehand survives and the sum is 22.
TEST_F(ArgumentParser, MarksAppliedFlagsUsedAndKeepsEarlierBits) {
  ScreenTerminal screen(100, 30);
  state_.flags = 16;
  EXPECT_EQ(parse(screen, {"-JavaScript", "-Hex"}), 0);
  EXPECT_EQ(state_.flags, 16 | 4 | 2);
  // Entries 2 and 3 belong to the two options given; entry 1 was not named and must stay unmarked.
  EXPECT_EQ(table_.entries[1].used, 0);
  EXPECT_EQ(table_.entries[2].used, 1);
  EXPECT_EQ(table_.entries[3].used, 1);
}

TEST_F(ArgumentParser, ReportsAVeryLongArgumentWhole) {
  ScreenTerminal screen(0, 0);
  const std::string huge = "-" + std::string(1 << 20, 'x');
  // The first long word is taken as the parameter of -Output despite its dash; the second stands
  // where an option is read, so it is unknown and gives 1.
  EXPECT_EQ(parse(screen, {"-Output", huge, huge}), 1);
  EXPECT_EQ(testing::handlerCalls().output, std::vector<std::string>{huge + ".html"});
  // Rows count from 1 and the header is row 1, so the message is on row 2. It must be there whole,
  // over a million characters without a wrap.
  EXPECT_EQ(screen.rowText(2), "   Argument unknown: \"" + huge + "\"");
}

// Even steps add "-H", odd ones "-Input" and their number: 7500 words, 2500 input calls, the last
// with "4999". The flag comes 2500 times as well but is echoed once.
TEST_F(ArgumentParser, WalksThousandsOfArguments) {
  ScreenTerminal screen(0, 0);
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) {
    words.push_back(i % 2 == 0 ? "-H" : "-Input");
    if (i % 2 == 1) words.push_back(std::to_string(i));
  }
  EXPECT_EQ(parse(screen, words), 0);
  EXPECT_EQ(state_.flags, 2);
  ASSERT_EQ(testing::handlerCalls().input.size(), 2500u);
  EXPECT_EQ(testing::handlerCalls().input.back(), "4999");
  EXPECT_EQ(screenLines(screen), HEX_ECHO);
}

// Stores both parameters as one "first|second" entry, so a single comparison shows how they were
// grouped and in what order.
void recordPair(const std::vector<std::string>& parameters) {
  testing::handlerCalls().output.push_back(testing::joinParameters(parameters));
}

TEST_F(ArgumentParser, HandsEveryParameterOfAMultiParameterOption) {
  // Each token pairs a code with the name shown in messages. Only the second has the code OUT, so
  // "two" gains ".html" while "one" does not; "y.Html" has the ending already, in other capitals.
  ASSERT_TRUE(registerOption(table_, "-Pair", OptionHandler{recordPair}, "A:First OUT:Second", ""));
  ScreenTerminal screen(100, 30);
  EXPECT_EQ(parse(screen, {"-pair", "one", "two", "-p", "x", "y.Html"}), 0);
  EXPECT_EQ(testing::handlerCalls().output,
            (std::vector<std::string>{"one|two.html", "x|y.Html"}));

  ScreenTerminal shortScreen(100, 30);
  // The calls of the first parse are still recorded; without this reset the check below could not
  // show that an option short of one parameter never calls its handler.
  testing::handlerCalls() = {};
  EXPECT_EQ(parse(shortScreen, {"-Pair", "one"}), 1);
  EXPECT_EQ(shortScreen.rowText(2), "   Missing parameters: \"-Pair <First> <Second>\"");
  EXPECT_TRUE(testing::handlerCalls().output.empty());
}

TEST_F(ArgumentParser, FirstMatchingEntryWins) {
  // A table of its own, since the program's rows already hold a -Hex that would match first.
  OptionTable table;
  std::int32_t flags = 0;
  ASSERT_TRUE(registerOption(table, "-Hex", &flags, "2", "hex"));
  ASSERT_TRUE(registerOption(table, "-Help", &flags, "8", "help"));  // short form "-H" as well
  ScreenTerminal screen(80, 20);
  useTerminal(screen);
  EXPECT_EQ(parseCommandLine(table, ArgumentList({"q", "-h", "-HELP"}), UsageTexts{}), 0);
  // "-h" fits both short forms and sets 2 through the earlier row, then "-HELP" adds 8. Had the
  // later row won, the flags would be 8.
  EXPECT_EQ(flags, 10);
  EXPECT_EQ(screen.rowText(3), "   hex");
  EXPECT_EQ(screen.rowText(4), "   help");
}

TEST_F(ArgumentParser, BlankArgumentNeverSelectsAnEntry) {
  // Neither the open slot of a fresh table nor an option without capitals
  // (empty short form) may be named by an argument that trims to nothing.
  for (const bool withLowerCaseOption : {false, true}) {
    SCOPED_TRACE(withLowerCaseOption);
    OptionTable table;
    std::int32_t flags = 0;
    if (withLowerCaseOption) {
      ASSERT_TRUE(registerOption(table, "verbose", &flags, "1", "chatty"));
    }
    ScreenTerminal screen(80, 20);
    useTerminal(screen);
    EXPECT_EQ(parseCommandLine(table, ArgumentList({"q", "  ", "verbose"}), UsageTexts{}), 1);
    // Matching ignores spaces around an argument, but the message quotes it as typed, with both
    // spaces.
    EXPECT_EQ(screen.rowText(2), "   Lonely parameter: \"  \"");
    EXPECT_EQ(flags, 0);
  }
}

// Long options beside the program's rows: one plain, one with a choice of
// values, one with any value. Each application is recorded as "name=value".
class LongOptionParse : public ArgumentParser {
 protected:
  // The callbacks hold `this`, so the options must not outlive the fixture. The string a callback
  // returns is the echo the parser prints, indented by three spaces.
  LongOptions longOptions() {
    const auto record = [this](std::string name, std::string echo) {
      // `name` and `echo` are captured by copy because they are parameters of the outer lambda and
      // gone once it returns.
      return [this, name, echo](std::string_view value) {
        applied_.push_back(name + "=" + std::string(value));
        return echo + std::string(value);
      };
    };
    // An empty second string marks an option without a value. Otherwise the list after it holds
    // the accepted values, and an empty list accepts any value but an empty one.
    return {LongOption{"--plain", "", {}, record("--plain", "plain on")},
            LongOption{"--pick", "a|b", {"a", "b"}, record("--pick", "pick ")},
            LongOption{"--file", "FILE", {}, record("--file", "file ")}};
  }
  // Applications in order, repeats included; all cases of a test share it, so it is cleared for
  // each.
  std::vector<std::string> applied_;
};

struct LongCase {
  std::vector<std::string> words;
  std::vector<std::string> lines;  // after the header
  int result;
  // Expected both from the parse and from the walk ahead of it.
  std::vector<std::string> applied;
};

TEST_F(LongOptionParse, AppliesWhereAnOptionIsReadAndMatchesExactly) {
  const std::string unknown = "   Argument unknown: \"";
  const LongCase cases[] = {
      {{"--plain"}, {":: OPTIONS", "   plain on"}, 0, {"--plain="}},
      // A plain one is echoed once, as a flag; one with a value every time.
      {{"--plain", "-Hex", "--plain"}, {":: OPTIONS", "   plain on", "   Convert to Hex instead of Base64"}, 0,
       {"--plain=", "--plain="}},
      {{"--pick=b", "--pick=a"}, {":: OPTIONS", "   pick b", "   pick a"}, 0, {"--pick=b", "--pick=a"}},
      {{"--file=a=b.json"}, {":: OPTIONS", "   file a=b.json"}, 0, {"--file=a=b.json"}},
      // Refused values, missing ones and near misses stay unknown arguments.
      {{"--pick=c"}, {unknown + "--pick=c\""}, 1, {}},
      {{"--pick"}, {unknown + "--pick\""}, 1, {}},
      {{"--file="}, {unknown + "--file=\""}, 1, {}},
      {{"--plain=1"}, {unknown + "--plain=1\""}, 1, {}},
      {{"--PLAIN"}, {unknown + "--PLAIN\""}, 1, {}},
      {{"--pla"}, {unknown + "--pla\""}, 1, {}},
      {{"--plain", "--bogus", "--pick=a"}, {":: OPTIONS", "   plain on", unknown + "--bogus\""}, 1, {"--plain="}},
      {{" --plain"}, {"   Lonely parameter: \" --plain\""}, 1, {}},
      // Where the parse reads no option, a long one is not applied.
      {{"-Input", "--plain"}, {}, 0, {}},
      {{"-Hex", "-Usage", "--plain"}, {":: OPTIONS", "   Convert to Hex instead of Base64"}, 0, {}},
      {{"-Hex", "", "--plain"}, {":: OPTIONS", "   Convert to Hex instead of Base64"}, 0, {}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(testing::joinParameters(c.words));
    // Fresh for each case, so that used marks and flag bits left by one command line cannot change
    // what the next one prints.
    OptionTable table;
    ProgramState state;
    ASSERT_TRUE(testing::registerProgramRows(table, state));
    applied_.clear();
    const LongOptions options = longOptions();

    // The walk ahead of the parse reaches exactly what the parse applies.
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "quorrin");
    std::vector<std::string> reached;
    for (const ReachedLongOption& r : reachedLongOptions(table, ArgumentList(words), options))
      reached.push_back(r.name + "=" + r.value);
    // The walk may only look. Had it run a callback, the options would take effect before the
    // parse and be applied twice.
    EXPECT_TRUE(applied_.empty());

    ScreenTerminal screen(100, 30);
    useTerminal(screen);
    EXPECT_EQ(parseCommandLine(table, ArgumentList(words), testing::programUsageTexts(), options), c.result);
    std::vector<std::string> expected{HEADER};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(screenLines(screen), expected);
    EXPECT_EQ(applied_, c.applied);
    // Order and repeats count too. In "--plain --bogus --pick=a" both stop at the unknown word, so
    // only "--plain=" is in either list.
    EXPECT_EQ(reached, c.applied);
  }
}

struct MapCase {
  const char* pattern;
  std::vector<std::string> parameters;
  std::vector<std::string> mapped;
};

// Tokens and parameters pair up by position. A parameter is an output name when its token's code,
// in capitals, occurs inside "*OUT*"; the search does not run the other way, so "O" and "UT*"
// count but the longer "OUTPUT" does not. Such a name gains ".html" unless it already ends so in
// any capitals: "page.htm" becomes "page.htm.html".
TEST_F(ArgumentParser, MapsOutputParametersToHtmlNames) {
  const MapCase cases[] = {
      {"OUT:Output", {"page"}, {"page.html"}},
      {"OUT:Output", {"page.HTML"}, {"page.HTML"}},
      {"OUT:Output", {"page.htm"}, {"page.htm.html"}},
      {"OUT:Output", {".html"}, {".html"}},
      {"OUT:Output", {"html"}, {"html.html"}},
      {"OUT:Output", {"my page"}, {"my page.html"}},
      {"SRC:Input", {"*.png"}, {"*.png"}},
      {"out:Output", {"a"}, {"a.html"}},  // the code is upper-cased first
      {"O:x", {"a"}, {"a.html"}},         // any part of "*OUT*"
      {"*:x", {"a"}, {"a.html"}},
      {"UT*:x", {"a"}, {"a.html"}},
      {":x", {"a"}, {"a"}},               // an empty code never names the output
      {"OUTPUT:x", {"a"}, {"a"}},
      {"OUT", {"a"}, {"a.html"}},         // no colon: the whole token is the code
      {"SRC:Input OUT:Output", {"in", "out"}, {"in", "out.html"}},
      {"OUT:Output ", {"a"}, {"a.html"}},
      {"OUT:x", {"a", "b"}, {"a.html", "b"}},  // past the last token the code is empty
      {"", {"a"}, {"a"}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The result has one entry for each parameter, even when the pattern has fewer tokens or none.
    EXPECT_EQ(mapParameters(c.pattern, c.parameters), c.mapped);
  }
}

}  // namespace
}  // namespace quorrin
