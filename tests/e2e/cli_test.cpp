// The built binary with its output in a pipe: the plain text of the banner,
// the usage screen and the parser's answers, and how it copes with odd
// argument lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/program_rows.h"
#include "support/run_binary.h"

namespace quorrin::testing {
namespace {

const std::string kBanner =
    std::string(BANNER_TITLE) + "\n" + BANNER_TERMS + "\n" + BANNER_LAYOUT + "\n" + "\n";

const std::string kUsage = [] {
  std::string lines;
  for (const std::string& line : programUsageLines()) lines += line + "\n";
  return lines;
}();

RunOptions colourfulEnvironment() {
  RunOptions options;
  options.setEnv = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  options.unsetEnv = {"NO_COLOR"};
  return options;
}

TEST(CommandLine, NoArgumentsPrintBannerAndUsage) {
  // Standard input closed: the usage screen's key wait must return at once.
  const RunResult r = runQuorrin({}, colourfulEnvironment());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kBanner + kUsage);
}

TEST(CommandLine, UsageOptionFirstPrintsHeaderThenUsage) {
  RunOptions options = colourfulEnvironment();
  options.input = "";  // a pipe at its end
  for (const char* word : {"-Usage", "-u", "-USAGE", " -U "}) {
    const RunResult r = runQuorrin({word, "-Bogus"}, options);
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_EQ(r.output, kBanner + ":: Parsing command line parameters\n" + kUsage) << word;
  }
}

struct ParseCase {
  std::vector<std::string> words;
  std::string afterHeader;
};

class CommandLineAnswers : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineAnswers, PrintPlainLinesAndStopWithOne) {
  const ParseCase& c = GetParam();
  const RunResult r = runQuorrin(c.words, colourfulEnvironment());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kBanner + ":: Parsing command line parameters\n" + c.afterHeader);
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    , CommandLineAnswers,
    ::testing::Values(
        ParseCase{{"-Hex"}, ":: OPTIONS\n   Convert to Hex instead of Base64\nOutput file not specified\n"},
        ParseCase{{"-Hex", "-h", "-R"},
                  ":: OPTIONS\n   Convert to Hex instead of Base64\n"
                  "   Always overwrite existing files\nOutput file not specified\n"},
        ParseCase{{"-Output"}, "   Missing parameters: \"-Output <Output>\"\n"},
        ParseCase{{"-JS", "-Input"},
                  ":: OPTIONS\n   Write as JavaScript variables\n"
                  "   Missing parameters: \"-Input <Input>\"\n"},
        ParseCase{{"page.html"}, "   Lonely parameter: \"page.html\"\n"},
        ParseCase{{"   "}, "   Lonely parameter: \"   \"\n"},
        ParseCase{{"-Bogus", "-Hex"}, "   Argument unknown: \"-Bogus\"\n"},
        ParseCase{{"-Output", "page"}, "No input file or mask specified\n"},
        ParseCase{{"-Input", "*.png"}, "Output file not specified\n"},
        ParseCase{{"-Hex", "-Usage", "-Bogus"},
                  ":: OPTIONS\n   Convert to Hex instead of Base64\nOutput file not specified\n"},
        ParseCase{{"-Hex", "", "-Bogus"},
                  ":: OPTIONS\n   Convert to Hex instead of Base64\nOutput file not specified\n"},
        ParseCase{{"-Output", "", "x"}, "   Missing parameters: \"-Output <Output>\"\n"},
        ParseCase{{"\xC4\xFF\x80"}, "   Lonely parameter: \"\xC4\xFF\x80\"\n"},
        ParseCase{{"-\xE9t\xE9"}, "   Argument unknown: \"-\xE9t\xE9\"\n"}),
    [](const auto& info) { return caseName(info.param.words); });

TEST(CommandLine, NoEscapeBytesWhenColoursAreOff) {
  for (const auto& env : std::vector<std::pair<std::string, std::string>>{
           {"NO_COLOR", "1"}, {"TERM", "dumb"}}) {
    RunOptions options;
    options.setEnv = {env};
    const RunResult r = runQuorrin({}, options);
    EXPECT_EQ(r.output, kBanner + kUsage) << env.first;
  }
}

TEST(CommandLine, HugeArgumentIsEchoedWhole) {
  // Linux caps one argument at 128 KiB; longer ones are tested in process.
  const std::string huge(120000, 'x');
  const RunResult r = runQuorrin({huge}, RunOptions{});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kBanner + ":: Parsing command line parameters\n   Lonely parameter: \"" +
                          huge + "\"\n");
}

TEST(CommandLine, ManyArgumentsAreWalkedToTheEnd) {
  // 20,000 flag repeats, then an unknown one: each repeat is silent.
  std::vector<std::string> words(20000, "-hex");
  words.push_back("-nope");
  const RunResult r = runQuorrin(words, RunOptions{});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kBanner +
                          ":: Parsing command line parameters\n:: OPTIONS\n"
                          "   Convert to Hex instead of Base64\n   Argument unknown: \"-nope\"\n");
}

}  // namespace
}  // namespace quorrin::testing
