// A page written into a pipe: its buffer is grown as far as the system lets
// this user, and a system that refuses (a user without privilege past the
// limit, or past its share of pipe memory) leaves the page whole and the run
// quiet. The refusals are staged at the seam: CI runs as root, whom the limit
// does not bind.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "files/output_file.h"
#include "files/posix_calls.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;

struct PipeRefusal {
  const char* name;
  int allowedUpTo;  // sizes above it are refused; 0: every size is
  int error;        // how they are refused; 0: none is
};

void PrintTo(const PipeRefusal& refusal, std::ostream* out) { *out << refusal.name; }

PipeRefusal refusal;
int asked = 0;  // calls that reached the stand-in

int setPipeSizeStandIn(int fd, int bytes) {
  ++asked;
  if (refusal.error != 0 && bytes > refusal.allowedUpTo) {
    errno = refusal.error;
    return -1;
  }
  return systemPosixCalls().setPipeSize(fd, bytes);
}

int pipeLimit() {
  std::ifstream in("/proc/sys/fs/pipe-max-size");
  int limit = 0;
  in >> limit;
  return limit > 0 ? limit : 1 << 20;
}

int defaultPipeSize() {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const int size = ::fcntl(ends[0], F_GETPIPE_SZ);
  ::close(ends[0]);
  ::close(ends[1]);
  return size;
}

class PipePage : public ::testing::TestWithParam<PipeRefusal> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.valid());
    fifo_ = dir_.pathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    refusal = GetParam();
    asked = 0;
    posixCalls().setPipeSize = setPipeSizeStandIn;
  }
  void TearDown() override { posixCalls() = systemPosixCalls(); }

  // Writes `page` into the FIFO while another thread reads it all; gives
  // what was read and the pipe's size as the reader saw it at the end.
  std::string writeThrough(const std::string& page, int& size) {
    std::string read;
    size = -1;
    std::thread reader([&] {
      const int fd = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      char buffer[1 << 16];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
      size = ::fcntl(fd, F_GETPIPE_SZ);
      ::close(fd);
    });
    OutputFile out;
    EXPECT_TRUE(out.create(fifo_));
    EXPECT_TRUE(out.write(page));
    EXPECT_FALSE(out.failed()) << out.failureReason();
    EXPECT_TRUE(out.close());
    reader.join();
    return read;
  }

  ScopedTempDir dir_;
  std::string fifo_;
};

TEST_P(PipePage, TheBufferGrowsAsFarAsAllowedAndThePageComesWhole) {
  std::string page(3 << 20, '\0');
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>('A' + i * 7 % 26);
  int size = 0;
  EXPECT_EQ(writeThrough(page, size), page);
  const PipeRefusal& how = GetParam();
  const int expected = how.error == 0 ? pipeLimit() : how.allowedUpTo > 0 ? how.allowedUpTo : defaultPipeSize();
  EXPECT_EQ(size, expected);
  EXPECT_GT(asked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PipePage,
    ::testing::Values(PipeRefusal{"NoneRefused", 0, 0},
                      // A user without privilege whose limit is a quarter of the system's.
                      PipeRefusal{"PastAQuarterOfTheLimit", 1 << 18, EPERM},
                      PipeRefusal{"PastTheUsersShareOfPipeMemory", 0, EPERM},
                      PipeRefusal{"Busy", 1 << 17, EBUSY},
                      PipeRefusal{"NoSuchCall", 0, EINVAL}),
    [](const ::testing::TestParamInfo<PipeRefusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorrin
