// The built binary with its output in a pipe: the plain text of the banner,
// the usage screen and the parser's answers, and how it copes with odd
// argument lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/workspace.h"
#include "support/case_name.h"

namespace quorrin::testing {
namespace {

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
        // Words in any script come through as typed, in UTF-8.
        ParseCase{{"\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80"},
                  "   Lonely parameter: \"\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80\"\n"},
        ParseCase{{"-\xC3\xA9t\xC3\xA9"}, "   Argument unknown: \"-\xC3\xA9t\xC3\xA9\"\n"},
        // A word that is a file's name put there by the shell's wildcard
        // shows as every name does.
        ParseCase{{"-Input", "a", "x\x1b]0;t\x07\nUnable to write p.html: Disk full"},
                  "   Lonely parameter: \"x?]0;t??Unable to write p.html: Disk full\"\n"},
        ParseCase{{"-\x1b[2J\xE2\x80\xAE"}, "   Argument unknown: \"-?[2J?\"\n"},
        ParseCase{{"-JS", "-\xCE\xB1"},
                  ":: OPTIONS\n   Write as JavaScript variables\n   Argument unknown: \"-\xCE\xB1\"\n"}),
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

}  // namespace
}  // namespace quorrin::testing
