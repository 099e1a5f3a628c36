#pragma once
// Fixture base for cases that put a part of the program on a real terminal:
// a pseudo-terminal pair, the slave for the program, the master to read what
// it shows. Skipped where no pseudo-terminal can be had. Base is
// ::testing::Test or a TestWithParam<...>.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace quorrin::testing {

template <class Base = ::testing::Test>
class PseudoTerminalTest : public Base {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const char* name = ::ptsname(master_);
    slave_ = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (slave_ < 0) GTEST_SKIP() << "cannot open the pseudo-terminal's slave";
  }
  void TearDown() override {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  tcflag_t localFlags() const {
    struct termios modes {};
    ::tcgetattr(slave_, &modes);
    return modes.c_lflag;
  }

  /// Up to `count` bytes the terminal shows, until none came for `quietMs`.
  std::string readShown(std::size_t count, int quietMs) const {
    std::string bytes;
    while (bytes.size() < count) {
      struct pollfd ready {master_, POLLIN, 0};
      if (::poll(&ready, 1, quietMs) <= 0) break;
      char chunk[256];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  int master_ = -1;
  int slave_ = -1;
};

}  // namespace quorrin::testing
