// The texts made from long-option rows: the lines of --help, the listing a
// shell's completion reads, and the report's keys.

#include "options/long_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorrin {
namespace {

// One row of each shape: plain, a choice of words each with its own line,
// any value, a file, a term too wide for its column, a hidden one, and one
// without a description.
LongOptions shapes() {
  return {
      LongOption{.name = "--plain", .help = {"a plain option"}},
      LongOption{.name = "--pick", .valueLabel = "a|b", .values = {"a", "b"}, .help = {"first word", "second word"}},
      LongOption{.name = "--title", .valueLabel = "TEXT", .help = {"the page's title"}},
      LongOption{.name = "--log",
                 .valueLabel = "FILE",
                 .help = {"write every line of the run to FILE as well as to the console, in full"},
                 .completion = ValueCompletion::Files},
      LongOption{.name = "--rather-long-name", .valueLabel = "NAME", .help = {"wide term"}},
      LongOption{.name = "--just-fitting-it", .valueLabel = "NAME", .help = {"two blanks"}},
      LongOption{.name = "--secret", .help = {"never shown"}, .hidden = true},
      LongOption{.name = "--bare"},
  };
}

TEST(LongOptionHelp, OneLinePerTermDescriptionsInTheirColumnWrappedWithinEighty) {
  const std::vector<std::string> expected = {
      "  --plain                 a plain option",
      "  --pick=a                first word",
      "  --pick=b                second word",
      "  --title=TEXT            the page's title",
      "  --log=FILE              write every line of the run to FILE as well as to the",
      "                          console, in full",
      "  --rather-long-name=NAME",
      "                          wide term",
      "  --just-fitting-it=NAME  two blanks",
      "  --bare",
  };
  EXPECT_EQ(longOptionHelpLines(shapes()), expected);
}

TEST(LongOptionHelp, AWordThatFillsTheLastColumnStaysOnItsLine) {
  // 26 columns of lead and 54 of text: exactly 80, as the widest line of --help.
  const std::string fits(54 - 5, 'x');
  const LongOptions options = {LongOption{.name = "--w", .help = {"abcd " + fits + " next"}}};
  const std::vector<std::string> expected = {"  --w                     abcd " + fits,
                                             "                          next"};
  EXPECT_EQ(longOptionHelpLines(options), expected);
  EXPECT_EQ(expected.front().size(), 80u);
}

TEST(LongOptionListing, NamesEachVisibleOptionWithHowItsValueCompletes) {
  const std::vector<std::string> expected = {
      "--plain", "--pick=\tvalues\ta\tb", "--title=", "--log=\tfiles", "--rather-long-name=", "--just-fitting-it=",
      "--bare",
  };
  EXPECT_EQ(longOptionListing(shapes()), expected);
}

TEST(LongOptionReportKey, DropsTheDashesAndJoinsTheWords) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {{"--mime", "mime"}, {"--stdout", "stdout"}, {"--page-title", "pageTitle"},
               {"--a-b-c", "aBC"}, {"--x2-y", "x2Y"}};
  for (const auto& c : cases) EXPECT_EQ(reportKey(c.name), c.key) << c.name;
}

}  // namespace
}  // namespace quorrin
