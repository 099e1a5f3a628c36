// The pipeline under injected read failures, files changed while they were
// read, random delays on every thread and page writes that fail: whatever
// the processor count, the page, the reports and the status are those of
// one thread.

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/posix_calls.h"
#include "page/page_writer.h"
#include "support/console_in_temp_dir.h"
#include "support/pipeline_pages.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::varyingBytes;
using testing::writeFileBytes;

constexpr std::size_t PIECE = URI_PIECE;

std::atomic<bool> delays{false};
std::atomic<long long> writeBudget{-1};  // bytes the page may take; -1 for any

// Now and then a pause of up to 0.4 ms, so that the threads meet in ever
// other orders.
void maybeSleep() {
  if (!delays) return;
  thread_local std::minstd_rand rng(std::random_device{}());
  if (rng() % 6 == 0) ::usleep(rng() % 400);
}

// Files read at an offset up to their end since they were opened: reads at
// an offset leave no position behind to tell. Kept by file, not by
// descriptor, whose number means something only in the table of the thread
// that calls (readers may have tables of their own).
std::mutex readToEndMutex;
std::set<std::pair<dev_t, ino_t>> readToEnd;

std::pair<dev_t, ino_t> keyOf(int fd) {
  struct stat info {};
  if (systemPosixCalls().fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}

void markReadToEnd(int fd, bool read) {
  const auto key = keyOf(fd);
  std::lock_guard<std::mutex> lock(readToEndMutex);
  if (read)
    readToEnd.insert(key);
  else
    readToEnd.erase(key);
}

bool wasReadToEnd(int fd) {
  const auto key = keyOf(fd);
  std::lock_guard<std::mutex> lock(readToEndMutex);
  return readToEnd.count(key) != 0;
}

int faultyOpen(const char* path, int flags, mode_t mode) {
  const int fd = systemPosixCalls().open(path, flags, mode);
  if (fd >= 0) markReadToEnd(fd, false);
  return fd;
}

// A file whose length is 3 modulo 7 fails with EIO in the read that crosses
// its middle, at an offset or not.
bool failsAt(int fd, off_t at, const iovec* parts) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const off_t size = info.st_size;
  if (size % 7 == 3 && at <= size / 2 && at + static_cast<off_t>(parts[0].iov_len) > size / 2) return true;
  if (at + static_cast<off_t>(parts[0].iov_len) >= size) markReadToEnd(fd, true);
  return false;
}

ssize_t faultyReadv(int fd, const iovec* parts, int count) {
  maybeSleep();
  if (failsAt(fd, ::lseek(fd, 0, SEEK_CUR), parts)) {
    errno = EIO;
    return -1;
  }
  return ::readv(fd, parts, count);
}

ssize_t faultyPreadv(int fd, const iovec* parts, int count, off_t offset) {
  maybeSleep();
  if (failsAt(fd, offset, parts)) {
    errno = EIO;
    return -1;
  }
  return ::preadv(fd, parts, count, offset);
}

// A file whose length is 5 modulo 11 seems changed once it is read to its end.
int faultyFstat(int fd, struct stat* info) {
  const int r = ::fstat(fd, info);
  if (r == 0 && S_ISREG(info->st_mode) && info->st_size % 11 == 5 && info->st_size > 0 &&
      (::lseek(fd, 0, SEEK_CUR) == info->st_size || wasReadToEnd(fd)))
    info->st_mtim.tv_nsec = (info->st_mtim.tv_nsec + 1) % 1000000000;
  return r;
}

// The page takes `writeBudget` bytes, then the disk is full.
bool spend(size_t count) {
  // Several threads spend at once: each takes its share whole or not at all.
  long long budget = writeBudget.load();
  while (budget >= 0) {
    if (static_cast<long long>(count) > budget) {
      errno = ENOSPC;
      writeBudget = 0;
      return false;
    }
    if (writeBudget.compare_exchange_weak(budget, budget - static_cast<long long>(count))) return true;
  }
  return true;
}

ssize_t faultyWrite(int fd, const void* bytes, size_t count) {
  maybeSleep();
  return spend(count) ? ::write(fd, bytes, count) : -1;
}

ssize_t faultyPwrite(int fd, const void* bytes, size_t count, off_t offset) {
  maybeSleep();
  return spend(count) ? ::pwrite(fd, bytes, count, offset) : -1;
}

// The page of `processors` with `budget` bytes of page room (-1 for any).
testing::WrittenPage writeWith(const std::vector<std::string>& names, PageOptions options, unsigned processors,
                               long long budget) {
  writeBudget = budget;
  testing::WrittenPage out = testing::writePageOn(names, options, processors);
  writeBudget = -1;
  return out;
}

class PagePipelineFaults : public testing::ConsoleInTempDir<> {
 protected:
  void SetUp() override {
    ConsoleInTempDir::SetUp();
    posixCalls().open = faultyOpen;
    posixCalls().readv = faultyReadv;
    posixCalls().preadv = faultyPreadv;
    posixCalls().fstat = faultyFstat;
    posixCalls().write = faultyWrite;
    posixCalls().pwrite = faultyPwrite;
    const auto add = [&](const std::string& name, std::size_t length) {
      ASSERT_TRUE(writeFileBytes(name, varyingBytes(length, static_cast<unsigned>(names.size()))));
      names.push_back(name);
    };
    for (unsigned i = 0; i < 400; ++i) add("s" + std::to_string(i) + ".png", i % 13 == 0 ? 0 : 1 + i * 53 % 9000);
    for (const std::size_t length : {PIECE * 4 + 3, PIECE * 5 + 5, PIECE * 6 + 4, PIECE * 2 + 3, PIECE * 4 + 16,
                                     PIECE * 7 + 1, PIECE - 3, PIECE * 4 + 12})
      add("big" + std::to_string(length) + ".bin", length);
    for (unsigned i = 0; i < 200; ++i) add("t" + std::to_string(i) + ".gif", 1 + i * 91 % 4000);
  }
  void TearDown() override {
    posixCalls() = systemPosixCalls();
    delays = false;
  }
  std::vector<std::string> names;
};

TEST_F(PagePipelineFaults, FailuresAndDelaysGiveThePageOfOneThread) {
  for (const bool hex : {false, true}) {
    const PageOptions options = testing::optionsOf(PageForm::JavaScript, hex);
    const testing::WrittenPage one = writeWith(names, options, 1, -1);
    ASSERT_EQ(one.status, PageStatus::Written);
    // Every kind of failure is in the page's reports.
    const auto count = [&](const std::string& reason) {
      std::size_t n = 0;
      for (const auto& r : one.reports) n += r.size() >= reason.size() && r.compare(r.size() - reason.size(), reason.size(), reason) == 0;
      return n;
    };
    EXPECT_GT(count("|Input/output error"), 0u);
    EXPECT_GT(count("|File changed while it was read"), 0u);
    EXPECT_GT(count("|Empty file"), 0u);
    delays = true;
    for (int round = 0; round < 2; ++round)
      for (const unsigned processors : {2u, 3u, 5u}) {
        SCOPED_TRACE("hex " + std::to_string(hex) + " processors " + std::to_string(processors));
        const testing::WrittenPage many = writeWith(names, options, processors, -1);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.reports, one.reports);
        EXPECT_TRUE(many.page == one.page);
      }
    delays = false;
  }
}

TEST_F(PagePipelineFaults, AFailingPageEndsAtTheSameFileOnEveryProcessorCount) {
  const PageOptions options = testing::optionsOf(PageForm::Images, false);
  for (const long long budget : {0LL, 100LL, 600000LL, 3000000LL, 9000000LL}) {
    const testing::WrittenPage one = writeWith(names, options, 1, budget);
    delays = true;
    for (const unsigned processors : {2u, 5u}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + " processors " + std::to_string(processors));
      const testing::WrittenPage many = writeWith(names, options, processors, budget);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.reports, one.reports);
    }
    delays = false;
  }
}

// Reads at an offset that take a while, as from a slow disk.
ssize_t slowPreadv(int fd, const iovec* parts, int count, off_t offset) {
  ::usleep(3000);
  return ::preadv(fd, parts, count, offset);
}

// A large file written by several threads at once still tells its progress
// as its pieces go to the page, not all at once when it is done.
TEST(PagePipelineProgress, ALargeFileTellsItsPiecesAsTheyAreWritten) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  ASSERT_TRUE(writeFileBytes("big.bin", varyingBytes(PIECE * 40 + 7, 1)));
  posixCalls().preadv = slowPreadv;
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> told;
  const Clock::time_point start = Clock::now();
  const PageStatus status = writePage(
      "page.html", {"big.bin"}, testing::optionsOf(PageForm::Images, false, 3),
      [](const FileOutcome&) {}, nullptr,
      [&](const std::string&, std::uint64_t, std::uint64_t) { told.push_back(Clock::now()); });
  const Clock::time_point end = Clock::now();
  posixCalls() = systemPosixCalls();
  ASSERT_EQ(status, PageStatus::Written);
  ASSERT_EQ(told.size(), 41u);
  // The first piece is told within the first half of the run.
  EXPECT_LT(told.front() - start, (end - start) / 2);
}

}  // namespace
}  // namespace quorrin
