// The page writer meets faults a POSIX system stages cheaply, each told in
// the system's words: no directory, a directory of the page's name, a full
// device behind it, and the file-size limit cutting a write short.

#include "page/page_writer.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_in_temp_dir.h"
#include "support/page_as_run.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::entryExists;
using testing::writeFileBytes;

using PageWriterPosix = testing::ConsoleInTempDir<>;

TEST_F(PageWriterPosix, AnOutputThatCannotBeCreatedSaysWhy) {
  ASSERT_TRUE(writeFileBytes("a.png", "a"));
  ASSERT_EQ(::mkdir("folder.html", 0777), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"missing/page.html", "No such file or directory"},
      {"folder.html", "Is a directory"},
  };
  for (const auto& [path, why] : cases) {
    std::string reason;
    EXPECT_EQ(testing::writePageAsRun(path, {"a.png"}, 0, &reason), PageStatus::CannotCreate) << path;
    EXPECT_EQ(reason, why) << path;
    EXPECT_EQ(console(), "") << path;
  }
}

TEST_F(PageWriterPosix, AFullDiskRemovesThePage) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(writeFileBytes("a.png", "a"));
  ASSERT_EQ(::symlink("/dev/full", "page.html"), 0);
  std::string reason;
  EXPECT_EQ(testing::writePageAsRun("page.html", {"a.png"}, 0, &reason), PageStatus::WriteFailed);
  EXPECT_EQ(reason, "No space left on device");
  EXPECT_TRUE(entryExists("page.html"));  // the link is the user's; no page bytes landed
  EXPECT_EQ(console(), "");  // the head already failed: no file was read
}

// Lowers the file-size limit of this process for one test; the writer itself
// has to keep the limit from ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    saved_ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    applied_ = saved_ok_ && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    if (saved_ok_) ::setrlimit(RLIMIT_FSIZE, &saved_);
  }
  bool applied() const { return applied_; }

 private:
  rlimit saved_{};
  bool saved_ok_ = false;
  bool applied_ = false;
};

TEST_F(PageWriterPosix, AWriteFailingMidwayStopsAtOnce) {
  ASSERT_TRUE(writeFileBytes("a.png", "a"));
  // Large enough to go to the file at once rather than with a later batch:
  // its first piece of text is a whole write.
  ASSERT_TRUE(writeFileBytes("b.png", std::string(400000, 'b')));
  ASSERT_TRUE(writeFileBytes("c.png", "c"));
  PageStatus status = PageStatus::Written;
  std::string reason;
  {
    FileSizeLimit limit(1000);
    if (!limit.applied()) GTEST_SKIP() << "the file-size limit cannot be lowered";
    status = testing::writePageAsRun("page.html", {"a.png", "b.png", "c.png"}, 0, &reason);
  }
  EXPECT_EQ(status, PageStatus::WriteFailed);
  EXPECT_EQ(reason, "File too large");
  EXPECT_FALSE(entryExists("page.html"));
  // b.png was being written when the page failed: it is not reported as
  // processed, and c.png is never read.
  EXPECT_EQ(console(), "Processed a.png");
}

}  // namespace
}  // namespace quorrin
