// After every test the console model lets go of whatever terminal the test
// pointed it at, usually a screen that is gone with the test, so no later
// test can print onto it or inherit its cursor and keys.

#include <gtest/gtest.h>

#include "console/console.h"

namespace quorrin::testing {
namespace {

class ConsoleReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    releaseTerminal();
  }
};

// Registered before main runs; gtest_main then finds it in the listeners.
[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ConsoleReset);
  return true;
}();

}  // namespace
}  // namespace quorrin::testing
