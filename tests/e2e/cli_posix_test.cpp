// The built binary with its output in a pipe, on what only a POSIX command
// line carries: arguments of up to 128 KiB, tens of thousands of them, and
// bytes that are no UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/workspace.h"

namespace quorrin::testing {
namespace {

TEST(CommandLinePosix, BytesThatAreNoUtf8ComeThroughAsTypedButC1Controls) {
  RunOptions options;
  RunResult r = runQuorrin({"\xC4\xFF\x80"}, options);
  EXPECT_EQ(r.status, 1);
  // A lone 0x80..0x9F is the 8-bit form of a C1 control: shown as "?".
  EXPECT_EQ(r.output, kBanner + ":: Parsing command line parameters\n   Lonely parameter: \"\xC4\xFF?\"\n");
  r = runQuorrin({"-\xE9t\xE9"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kBanner + ":: Parsing command line parameters\n   Argument unknown: \"-\xE9t\xE9\"\n");
}

TEST(CommandLinePosix, HugeArgumentIsEchoedWhole) {
  // Linux caps one argument at 128 KiB; longer ones are tested in process.
  const std::string huge(120000, 'x');
  const RunResult r = runQuorrin({huge}, RunOptions{});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kBanner + ":: Parsing command line parameters\n   Lonely parameter: \"" +
                          huge + "\"\n");
}

TEST(CommandLinePosix, ManyArgumentsAreWalkedToTheEnd) {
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
