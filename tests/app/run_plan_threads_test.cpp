// The census of a run's threads held to the threads a page really starts,
// and none of them running once the page is done.

#include "app/run_plan.h"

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

TEST(RunPlanThreads, APageHasTheThreadsTheCensusCountsAndNoneOutlivesIt) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  std::vector<std::string> small, mixed, one{"s0.bin"};
  for (int i = 0; i < 300; ++i) {
    small.push_back("s" + std::to_string(i) + ".bin");
    ASSERT_TRUE(testing::writeFileBytes(small.back(), testing::varyingBytes(3000, i)));
  }
  ASSERT_TRUE(testing::writeFileBytes("large.bin", testing::varyingBytes(3 * URI_PIECE + 5, 9)));
  mixed = small;
  mixed.push_back("large.bin");
  std::vector<std::string> few(small.begin(), small.begin() + 3);

  struct Case {
    const char* name;
    const std::vector<std::string>* names;
    PageShape shape;
  };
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
      const std::size_t started = quietThreadsStarted();
      const PageStatus status = writePage("page.html", *c.names, options, [](const FileOutcome&) {});
      ASSERT_EQ(status, PageStatus::Written) << c.name;
      EXPECT_EQ(quietThreadsStarted() - started + 1, pageThreads(options.plan, c.shape))
          << c.name << ", " << processors << " processors";
      EXPECT_EQ(quietThreadsRunning(), 0u) << c.name << ": a thread outlived the page";
    }
  }
}

}  // namespace
}  // namespace quorrin
