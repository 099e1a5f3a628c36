// The values of the choosing options as the program's rows take them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/program_state.h"

namespace quorrin {
namespace {

// The first test runs uriLimitOf over a table of texts, where 0 stands for a refusal. The second
// applies option rows by name, all bound to one ProgramState, then reads that state, so its calls
// build on each other and their order matters.
TEST(ChoiceOptions, SizesCountInBytesAndPowersOf1024) {
  // The two long G rows straddle the limit: 17179869183 is 2^34 - 1, so times 2^30 it still fits
  // in 64 bits, while 17179869184G would be exactly 2^64.
  const struct {
    const char* value;
    std::uint64_t bytes;  // 0: refused
  } cases[] = {
      {"1", 1},
      {"536870912", 536870912},
      {"007", 7},
      {"1K", 1024},
      {"1k", 1024},
      {"32M", 32u << 20},
      {"2G", std::uint64_t{2} << 30},
      {"browser", std::uint64_t{512} << 20},
      {"18446744073709551615", UINT64_MAX},
      {"17179869183G", std::uint64_t{17179869183} << 30},
      {"18446744073709551616", 0},  // past 64 bits
      {"17179869184G", 0},
      {"0", 0},
      {"0K", 0},
      {"", 0},
      {"K", 0},
      {"1KB", 0},
      {"1 K", 0},
      {"1T", 0},
      {"-1", 0},
      {"+1", 0},
      {"Browser", 0},
      {"1.5M", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(uriLimitOf(c.value), c.bytes) << '"' << c.value << '"';
}

TEST(ChoiceOptions, PatternsAddUpAndTheLaterListCounts) {
  ProgramState state;
  const LongOptions options = programLongOptions(state);
  const auto apply = [&options](const std::string& name, std::string_view value) {
    for (const LongOption& option : options)
      if (option.name == name) return option.apply(value);
    // An unknown name fails the test without stopping it, and the later calls still run.
    ADD_FAILURE() << name;
    return std::string();
  };
  EXPECT_EQ(apply("--include", "*.png"), "Include *.png");
  apply("--include", "docs/");
  EXPECT_EQ(apply("--exclude", "a\x1b[31m"), "Exclude a?[31m");  // shown as a name is
  apply("--files-from", "one");
  EXPECT_EQ(apply("--files-from", "-"), "Files named on standard input");
  EXPECT_EQ(apply("--max-uri", "browser"), "URIs of at most 536870912 bytes");
  EXPECT_EQ(state.includes, (std::vector<std::string>{"*.png", "docs/"}));
  // The list keeps the raw escape byte; only the text returned above shows it as a question mark.
  EXPECT_EQ(state.excludes, (std::vector<std::string>{"a\x1b[31m"}));
  EXPECT_EQ(state.filesFrom, "-");
  EXPECT_EQ(state.longestUri, std::uint64_t{512} << 20);
  EXPECT_EQ(pageOptionsFor(state).longestUri, state.longestUri);
}

}  // namespace
}  // namespace quorrin
