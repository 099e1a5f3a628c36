// The census of a run's threads held to the threads a page really starts,
// and none of them alive once the page is done (/proc/self/task).

#include "app/run_plan.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/page_writer.h"
#include "support/pipeline_pages.h"
#include "support/temp_dir.h"
#include "system/quiet_thread.h"

namespace quorrin {
namespace {

// Holds two independent counts against each page written: the threads that QuietThread code says
// it started, and the entries the system lists for this process. The first must match what
// pageThreads predicts from the plan and the page's shape; the second must return to its value
// from before the page. The files are made once, then every shape is written under plans for 1, 2,
// 4 and 8 processors.
std::size_t liveThreads() {
  DIR* tasks = ::opendir("/proc/self/task");
  // A running process has at least one thread, so 0 can only mean that the directory is not to be
  // had; the test skips on it.
  if (tasks == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

TEST(RunPlanPosix, APageHasTheThreadsTheCensusCountsAndNoneOutlivesIt) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  if (liveThreads() == 0) GTEST_SKIP() << "no /proc/self/task here";
  std::vector<std::string> small, mixed, one{"s0.bin"};
  for (int i = 0; i < 300; ++i) {
    small.push_back("s" + std::to_string(i) + ".bin");
    ASSERT_TRUE(testing::writeFileBytes(small.back(), testing::varyingBytes(3000, i)));
  }
  // Three whole pieces and five bytes over, so the last piece is a short one.
  ASSERT_TRUE(testing::writeFileBytes("large.bin", testing::varyingBytes(3 * URI_PIECE + 5, 9)));
  mixed = small;
  mixed.push_back("large.bin");
  std::vector<std::string> few(small.begin(), small.begin() + 3);

  struct Case {
    const char* name;
    const std::vector<std::string>* names;
    PageShape shape;
  };
  // The first number of a shape is the file count and must agree with the list beside it: 300,
  // 301, 3 and 1.
  const Case cases[] = {
      {"small files filling batches", &small, {300, false, true, true}},
      {"small files and a large one", &mixed, {301, true, true, true}},
      {"three small files", &few, {3, false, true, false}},
      {"one small file", &one, {1, false, true, false}},
  };
  for (const unsigned processors : {1u, 2u, 4u, 8u}) {
    for (const Case& c : cases) {
      PageOptions options;
      options.plan = testing::planOn(processors, options.encoding);
      // Threads that were there before (a sanitizer's own) are not the page's.
      const std::size_t before = liveThreads();
      // The counter runs on from page to page, so only the difference belongs to this one. The
      // calling thread is not in it, hence the 1 added below: a page that starts none counts as 1.
      const std::size_t started = quietThreadsStarted();
      const PageStatus status = writePage("page.html", *c.names, options, [](const FileOutcome&) {});
      ASSERT_EQ(status, PageStatus::Written) << c.name;
      EXPECT_EQ(quietThreadsStarted() - started + 1, pageThreads(options.plan, c.shape))
          << c.name << ", " << processors << " processors";
      EXPECT_EQ(liveThreads(), before) << c.name << ": a thread outlived the page";
    }
  }
}

}  // namespace
}  // namespace quorrin
