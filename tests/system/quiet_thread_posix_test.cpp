/*
 * Compares signal masks read inside a quiet thread and in its caller before and after, to show
 * that the blocking stays within the thread.
 */
#include "system/quiet_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

namespace quorrin {
namespace {

bool blocked(const sigset_t& mask, int signo) { return sigismember(&mask, signo) == 1; }

TEST(QuietThread, TakesNoSignalAndLeavesTheCallersMaskAsItWas) {
  sigset_t before;
  // With a null new set the call changes nothing and only reads the current mask.
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  sigset_t inside;
  sigemptyset(&inside);
  bool ran = false;
  std::thread thread;
  ASSERT_TRUE(startQuietThread(thread, [&] {
    pthread_sigmask(SIG_SETMASK, nullptr, &inside);
    ran = true;
  }));
  // The join must precede the checks, as the thread writes `inside` and `ran`.
  thread.join();
  EXPECT_TRUE(ran);
  for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1}) {
    EXPECT_TRUE(blocked(inside, signo)) << signo;
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    EXPECT_EQ(blocked(after, signo), blocked(before, signo)) << signo;
  }
}

}  // namespace
}  // namespace quorrin
