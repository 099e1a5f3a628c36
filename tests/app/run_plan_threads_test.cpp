// The census of a run's threads held to the threads a page really starts,
// and none of them running once the page is done.

#include "app/run_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
  // Small files, but past a small run.
  std::vector<std::string> weighty;
  for (int i = 0; i < 11; ++i) {
    weighty.push_back("w" + std::to_string(i) + ".bin");
    ASSERT_TRUE(testing::writeFileBytes(weighty.back(), testing::varyingBytes(URI_PIECE, i)));
  }
  const std::uint64_t weightyBytes = 11 * std::uint64_t{URI_PIECE};

  struct Case {
    const char* name;
    const std::vector<std::string>* names;
    std::uint64_t bytes;  // as a listing would count them
    PageShape shape;
  };
  const Case cases[] = {
      {"small files filling batches", &small, 300 * 3000, {300, false, true, true}},
      {"small files and a large one", &mixed, 300 * 3000 + 3 * URI_PIECE + 5, {301, true, true, true}},
      {"three small files", &few, 3 * 3000, {3, false, true, false}},
      {"one small file", &one, 3000, {1, false, true, false}},
      {"eleven files of a piece", &weighty, weightyBytes, {11, false, true, false}},  // placed, not batched
  };
  for (const unsigned processors : {1u, 2u, 4u, 8u}) {
    for (const Case& c : cases) {
      // As the pipeline's tests plan a page, and as a run fits that plan to its input.
      const PagePlan planned = testing::planOn(processors, UriEncoding::Base64);
      for (const PagePlan& plan : {planned, planForInput(planned, c.names->size(), c.bytes)}) {
        PageOptions options;
        options.plan = plan;
        const std::size_t started = quietThreadsStarted();
        const PageStatus status = writePage("page.html", *c.names, options, [](const FileOutcome&) {});
        ASSERT_EQ(status, PageStatus::Written) << c.name;
        EXPECT_EQ(quietThreadsStarted() - started + 1, pageThreads(options.plan, c.shape))
            << c.name << ", " << processors << " processors, " << plan.readers << " readers planned";
        EXPECT_EQ(quietThreadsRunning(), 0u) << c.name << ": a thread outlived the page";
      }
    }
  }
  // A small run starts no thread on any number of processors; past one,
  // no more readers than files.
  for (const unsigned processors : {2u, 8u}) {
    const PagePlan planned = testing::planOn(processors, UriEncoding::Base64);
    EXPECT_EQ(pageThreads(planForInput(planned, 1, 3000), {1, false, true, false}), 1u);
    EXPECT_EQ(pageThreads(planForInput(planned, 300, 300 * 3000), {300, false, true, true}),
              2 + std::min<std::size_t>(planned.readers, 300));
  }
}

}  // namespace
}  // namespace quorrin
