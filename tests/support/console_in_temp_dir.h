#pragma once
// Fixture base for cases that run a part of the program in a fresh current
// directory, its console on an in-memory screen of a pipe (no width, every
// line kept). Base is ::testing::Test or a TestWithParam<...>.

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"

namespace quorrin::testing {

template <class Base = ::testing::Test>
class ConsoleInTempDir : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.enter());
    useTerminal(screen);
  }

  /// What the console shows, its lines joined by "\n".
  std::string console() const { return screen.screenText(); }

  ScopedTempDir dir;
  ScreenTerminal screen{0, 0};
};

}  // namespace quorrin::testing
