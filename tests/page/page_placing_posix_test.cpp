// A large file's text written at its place in the page by several threads,
// against a stand-in for the system's calls: the failure that decides is the
// one a single thread meets first, progress comes as one thread tells it,
// no thread touches the page once writePage has given it up, and only one
// writes into it at a time.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/posix_calls.h"
#include "page/page_writer.h"
#include "page/piece_team.h"
#include "support/console_in_temp_dir.h"
#include "support/pipeline_pages.h"
#include "support/reference_encoders.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::varyingBytes;
using testing::writeFileBytes;

constexpr std::size_t PIECE = URI_PIECE;

// An open file as the stand-ins know it: by its file, not its descriptor,
// whose number means something only in the table of the thread that calls
// (readers may have tables of their own). None for a closed descriptor.
using FileKey = std::pair<dev_t, ino_t>;
FileKey keyOf(int fd) {
  struct stat info {};
  if (systemPosixCalls().fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino};
}

// What the stand-in calls share; the pipeline's threads call in too.
struct Calls {
  std::mutex mutex;
  std::condition_variable pageClosed;
  std::map<FileKey, std::string> names;  // open files: an input's name, or "page"
  std::map<FileKey, int> fstats;         // fstat calls per opening of a file
  std::string changing;              // an input that seems changed at every fstat after its first
  std::string refused;               // a page write holding these bytes fails with ENOSPC
  std::thread::id writer;            // the thread that calls writePage
  bool holdHelpers = false;          // other threads' page writes wait until the page is closed
  std::uint64_t textAt = 0;          // where the page's own writes left off
  int closedPageWrites = 0;          // writes at an offset after the page was closed
  std::string counted;               // an input whose reads are counted, each slowed down a little
  int reads = 0;                     // reads of it begun so far
  std::map<std::uint64_t, std::size_t> pageWritesAt;  // offset and count of each write at an offset
  bool slowPageWrites = false;       // each write at an offset takes 2 ms more
  int pageWritesNow = 0;             // writes at an offset under way
  int mostPageWritesAtOnce = 0;
} calls;

std::string baseName(const char* path) {
  const std::string name = path;
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

int openStandIn(const char* path, int flags, mode_t mode) {
  const int fd = systemPosixCalls().open(path, flags, mode);
  std::lock_guard<std::mutex> lock(calls.mutex);
  if (fd >= 0) {
    const FileKey key = keyOf(fd);
    calls.names[key] = (flags & O_ACCMODE) != O_RDONLY ? "page" : baseName(path);
    calls.fstats[key] = 0;
  }
  return fd;
}

int closeStandIn(int fd) {
  {
    std::lock_guard<std::mutex> lock(calls.mutex);
    const FileKey key = keyOf(fd);
    if (calls.names[key] == "page") calls.pageClosed.notify_all();
    calls.names.erase(key);
  }
  return systemPosixCalls().close(fd);
}

int fstatStandIn(int fd, struct stat* info) {
  const int result = systemPosixCalls().fstat(fd, info);
  std::lock_guard<std::mutex> lock(calls.mutex);
  const FileKey key = keyOf(fd);
  if (result == 0 && !calls.changing.empty() && calls.names[key] == calls.changing)
    info->st_mtim.tv_nsec = (info->st_mtim.tv_nsec + calls.fstats[key]++) % 1000000000;
  return result;
}

bool refuses(const void* bytes, size_t count) {
  const std::string_view text(static_cast<const char*>(bytes), count);
  return !calls.refused.empty() && text.find(calls.refused) != std::string_view::npos;
}

ssize_t writeStandIn(int fd, const void* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(calls.mutex);
  const bool page = calls.names[keyOf(fd)] == "page";
  if (page && refuses(bytes, count)) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n = systemPosixCalls().write(fd, bytes, count);
  if (page) calls.textAt = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR));
  return n;
}

// Counts a read of the counted input, which then takes 2 ms.
void countRead(int fd) {
  {
    std::lock_guard<std::mutex> lock(calls.mutex);
    if (calls.counted.empty() || calls.names[keyOf(fd)] != calls.counted) return;
    ++calls.reads;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ssize_t readvStandIn(int fd, const iovec* parts, int count) {
  countRead(fd);
  return systemPosixCalls().readv(fd, parts, count);
}

ssize_t preadvStandIn(int fd, const iovec* parts, int count, off_t offset) {
  countRead(fd);
  return systemPosixCalls().preadv(fd, parts, count, offset);
}

ssize_t pwriteStandIn(int fd, const void* bytes, size_t count, off_t offset) {
  {
    std::unique_lock<std::mutex> lock(calls.mutex);
    // Every piece but the first, when another thread writes it, waits until
    // the page is given up (or a second has passed): the writer has then
    // long been told of the first piece.
    if (calls.holdHelpers && std::this_thread::get_id() != calls.writer &&
        static_cast<std::uint64_t>(offset) != calls.textAt) {
      calls.pageClosed.wait_for(lock, std::chrono::seconds(1), [&] { return calls.names[keyOf(fd)] != "page"; });
    }
    if (calls.names[keyOf(fd)] != "page") ++calls.closedPageWrites;
    calls.pageWritesAt[static_cast<std::uint64_t>(offset)] += count;
    if (refuses(bytes, count)) {
      errno = ENOSPC;
      return -1;
    }
    calls.mostPageWritesAtOnce = std::max(calls.mostPageWritesAtOnce, ++calls.pageWritesNow);
  }
  if (calls.slowPageWrites) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const ssize_t n = systemPosixCalls().pwrite(fd, bytes, count, offset);
  std::lock_guard<std::mutex> lock(calls.mutex);
  --calls.pageWritesNow;
  return n;
}

class PagePlacing : public testing::ConsoleInTempDir<> {
 protected:
  void SetUp() override {
    ConsoleInTempDir::SetUp();
    {
      std::lock_guard<std::mutex> lock(calls.mutex);
      calls.names.clear();
      calls.fstats.clear();
      calls.changing.clear();
      calls.refused.clear();
      calls.writer = std::this_thread::get_id();
      calls.holdHelpers = false;
      calls.closedPageWrites = 0;
      calls.counted.clear();
      calls.reads = 0;
      calls.pageWritesAt.clear();
      calls.slowPageWrites = false;
      calls.pageWritesNow = 0;
      calls.mostPageWritesAtOnce = 0;
    }
    PosixCalls& c = posixCalls();
    c.open = openStandIn;
    c.close = closeStandIn;
    c.fstat = fstatStandIn;
    c.write = writeStandIn;
    c.pwrite = pwriteStandIn;
    c.readv = readvStandIn;
    c.preadv = preadvStandIn;
  }
  void TearDown() override { posixCalls() = systemPosixCalls(); }
};

// A file that changed while it was read is found so at its last piece's
// read, before that piece's text is written: a page that cannot take that
// text must still lose only the file, on every processor count.
TEST_F(PagePlacing, AFileChangedWhileReadIsLeftOutBeforeItsLastPieceCanFailThePage) {
  const std::string big = varyingBytes(5 * PIECE + 12, 7);
  ASSERT_TRUE(writeFileBytes("a.png", "small before"));
  ASSERT_TRUE(writeFileBytes("big.bin", big));
  ASSERT_TRUE(writeFileBytes("z.png", "small after"));
  const std::vector<std::string> names{"a.png", "big.bin", "z.png"};
  for (const bool hex : {false, true}) {
    const PageOptions options = testing::optionsOf(PageForm::Images, hex);
    const testing::WrittenPage without = testing::writePageOn({"a.png", "z.png"}, options, 1);
    ASSERT_EQ(without.status, PageStatus::Written);
    {
      std::lock_guard<std::mutex> lock(calls.mutex);
      calls.changing = "big.bin";
      // The text of the last 12 bytes, which begin a Base64 group.
      const std::string tail = big.substr(big.size() - 12);
      calls.refused = hex ? testing::referenceHex(tail) : testing::referenceBase64(tail);
    }
    const testing::WrittenPage one = testing::writePageOn(names, options, 1);
    EXPECT_EQ(one.status, PageStatus::Written);
    ASSERT_EQ(one.reports.size(), 3u);
    EXPECT_EQ(one.reports[1], "big.bin|0|" + std::to_string(big.size()) + "|0|text/html||File changed while it was read");
    EXPECT_TRUE(one.page == without.page);
    for (const unsigned processors : {2u, 4u}) {
      SCOPED_TRACE(std::string(hex ? "hex" : "Base64") + ", processors " + std::to_string(processors));
      const testing::WrittenPage many = testing::writePageOn(names, options, processors);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.reports, one.reports);
      EXPECT_TRUE(many.page == one.page);
    }
    std::lock_guard<std::mutex> lock(calls.mutex);
    calls.changing.clear();
    calls.refused.clear();
  }
}

// Progress that throws (a console line that found no memory) ends the page
// as out of memory; the threads still writing pieces of the text are done
// with the page before it is removed.
TEST_F(PagePlacing, ProgressThatThrowsLeavesNoThreadWritingToTheGivenUpPage) {
  ASSERT_TRUE(writeFileBytes("big.bin", varyingBytes(16 * PIECE, 3)));
  {
    std::lock_guard<std::mutex> lock(calls.mutex);
    calls.holdHelpers = true;
  }
  std::string reason;
  const PageStatus status = writePage(
      "page.html", {"big.bin"}, testing::optionsOf(PageForm::Images, false, 4),
      [](const FileOutcome&) {}, &reason,
      [](const std::string&, std::uint64_t, std::uint64_t) { throw std::bad_alloc(); });
  EXPECT_EQ(status, PageStatus::WriteFailed);
  EXPECT_EQ(reason, "Out of memory");
  EXPECT_FALSE(std::filesystem::exists("page.html"));
  std::lock_guard<std::mutex> lock(calls.mutex);
  EXPECT_EQ(calls.closedPageWrites, 0);
}

// A large file's progress is told as its pieces are written, as on one
// thread, not all at once when the writer has no piece left to take: a
// terminal shows the file's progress line while it is read.
TEST_F(PagePlacing, ProgressIsToldWhileTheFileIsReadNotOnlyAtItsEnd) {
  constexpr std::size_t PIECES = 16;
  ASSERT_TRUE(writeFileBytes("big.bin", varyingBytes(PIECES * PIECE, 5)));
  for (const unsigned processors : {1u, 4u}) {
    SCOPED_TRACE("processors " + std::to_string(processors));
    {
      std::lock_guard<std::mutex> lock(calls.mutex);
      calls.counted = "big.bin";
      calls.reads = 0;
    }
    int readsAtFirstNews = -1;
    const PageStatus status = writePage(
        "page.html", {"big.bin"}, testing::optionsOf(PageForm::Images, false, processors),
        [](const FileOutcome&) {}, nullptr, [&](const std::string&, std::uint64_t, std::uint64_t) {
          std::lock_guard<std::mutex> lock(calls.mutex);
          if (readsAtFirstNews < 0) readsAtFirstNews = calls.reads;
        });
    EXPECT_EQ(status, PageStatus::Written);
    // Told well before the last piece is begun: told at the end, all 16 would
    // have begun. An emulator's scheduler let the two helpers begin 8 pieces
    // before the writer's first one was told, so the bound leaves room.
    EXPECT_GE(readsAtFirstNews, 1);
    EXPECT_LE(readsAtFirstNews, static_cast<int>(PIECES * 3 / 4));
    std::filesystem::remove("page.html");
  }
}

// The page cache takes writes that begin on a large boundary in large
// folios, a good deal faster: every write of a large file's text but its
// first begins on a cut (a multiple of 512 KiB of the page in Base64, of
// 4 KiB in percent-hex), and the writes cover the text once, without a gap.
TEST_F(PagePlacing, ALargeFilesWritesBeginOnTheCutsAndCoverItsTextOnce) {
  ASSERT_TRUE(writeFileBytes("a.png", "moves the text off a cut"));
  ASSERT_TRUE(writeFileBytes("big.bin", varyingBytes(6 * PIECE + 5, 9)));
  for (const bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hex" : "Base64");
    {
      std::lock_guard<std::mutex> lock(calls.mutex);
      calls.pageWritesAt.clear();
    }
    const testing::WrittenPage page = testing::writePageOn({"a.png", "big.bin"}, testing::optionsOf(PageForm::Images, hex), 4);
    ASSERT_EQ(page.status, PageStatus::Written);
    const std::size_t line = page.page.find("jsFileBigbin");
    ASSERT_NE(line, std::string::npos);
    const std::uint64_t from = page.page.find(',', page.page.find("data:", line)) + 1;
    const std::uint64_t to = page.page.find('"', from);
    const std::uint64_t cut = PieceTeam::placedCut(hex ? UriEncoding::PercentHex : UriEncoding::Base64);
    ASSERT_NE(from % cut, 0u);
    std::lock_guard<std::mutex> lock(calls.mutex);
    ASSERT_FALSE(calls.pageWritesAt.empty());
    EXPECT_EQ(calls.pageWritesAt.begin()->first, from);
    std::uint64_t next = from;
    for (const auto& [offset, count] : calls.pageWritesAt) {
      EXPECT_EQ(offset, next);
      if (offset != from) {
        EXPECT_EQ(offset % cut, 0u) << "a write at " << offset;
      }
      next = offset + count;
    }
    EXPECT_EQ(next, to);
  }
}

// The page's threads write into it at once where its space was set aside,
// and one at a time where it was not (a file system that cannot, or tmpfs):
// the page is that of one thread all the same.
TEST_F(PagePlacing, TheThreadsWriteIntoAPageNotSetAsideOneAtATime) {
  bool setAside = false;
  {
    const int fd = ::open("probe", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct statfs info {};
    setAside = ::fallocate(fd, 0, 0, 4096) == 0 && ::fstatfs(fd, &info) == 0 && info.f_type != 0x01021994;  // not tmpfs
    ::close(fd);
    ::unlink("probe");
  }
  ASSERT_TRUE(writeFileBytes("big.bin", varyingBytes(12 * PIECE + 7, 4)));
  for (const bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hex" : "Base64");
    const PageOptions options = testing::optionsOf(PageForm::Images, hex);
    const testing::WrittenPage one = testing::writePageOn({"big.bin"}, options, 1);
    {
      std::lock_guard<std::mutex> lock(calls.mutex);
      calls.slowPageWrites = true;
      calls.mostPageWritesAtOnce = 0;
    }
    const testing::WrittenPage many = testing::writePageOn({"big.bin"}, options, 4);
    EXPECT_EQ(many.status, PageStatus::Written);
    EXPECT_TRUE(many.page == one.page);
    std::lock_guard<std::mutex> lock(calls.mutex);
    if (setAside) {
      EXPECT_LE(calls.mostPageWritesAtOnce, 3);  // main and its two helpers
    } else {
      EXPECT_EQ(calls.mostPageWritesAtOnce, 1);
    }
    calls.slowPageWrites = false;
  }
}

}  // namespace
}  // namespace quorrin
