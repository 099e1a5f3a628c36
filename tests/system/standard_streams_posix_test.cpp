// Closed standard streams are given the null device at start, in their own
// places, so that no file opened later takes one of their numbers.

#include "system/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorrin {
namespace {

// True when `fd` is open on the null device.
bool isNull(int fd) {
  struct stat info {};
  struct stat null {};
  return fstat(fd, &info) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == null.st_rdev;
}

// In a child, since it changes the process's own streams: the exit status
// is a bit per check that failed.
int childWithClosed(bool input, bool output, bool error) {
  const pid_t child = fork();
  if (child == 0) {
    if (input) close(0);
    if (output) close(1);
    if (error) close(2);
    openClosedStandardStreams();
    int failed = 0;
    if (input && !isNull(0)) failed |= 1;
    if (output && !isNull(1)) failed |= 2;
    if (error && !isNull(2)) failed |= 4;
    if (standardOutputWasClosed() != output) failed |= 8;
    const int next = open("/dev/null", O_RDONLY);
    if (next <= 2) failed |= 16;  // a file opened now takes none of them
    _exit(failed);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, ClosedOnesGetTheNullDeviceInTheirOwnPlaces) {
  for (const int closed : {0, 1, 2, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(childWithClosed(closed & 1, closed & 2, closed & 4), 0) << "closed mask " << closed;
  }
}

}  // namespace
}  // namespace quorrin
