#include "app/run_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files/name_list.h"

namespace quorrin {
namespace {

TEST(RunPlan, FollowsTheProcessorsAndTheFreeDescriptors) {
  constexpr unsigned PLENTY = 1u << 20;
  struct Case {
    unsigned processors;
    unsigned descriptors;
    UriEncoding encoding;
    unsigned readers, helpers, listing;
    bool batch;
  };
  const Case cases[] = {
      {1, PLENTY, UriEncoding::Base64, 0, 0, 1, false},  // main alone
      {2, PLENTY, UriEncoding::Base64, 2, 1, 2, true},
      {3, PLENTY, UriEncoding::Base64, 2, 2, 3, true},
      {7, PLENTY, UriEncoding::Base64, 6, 2, 7, true},
      {16, PLENTY, UriEncoding::Base64, 6, 2, 8, true},
      {16, PLENTY, UriEncoding::PercentHex, 5, 2, 8, true},
      // Two descriptors a reader, five kept for the page and what else the run opens.
      {16, 5, UriEncoding::Base64, 0, 2, 8, true},
      {16, 8, UriEncoding::Base64, 1, 2, 8, true},
      {16, 13, UriEncoding::Base64, 4, 2, 8, true},
      {16, 0, UriEncoding::Base64, 0, 2, 8, true},
  };
  for (const Case& c : cases) {
    const RunPlan plan = planRun(c.processors, c.descriptors, c.encoding);
    const std::string at = std::to_string(c.processors) + " processors, " + std::to_string(c.descriptors) + " descriptors";
    EXPECT_EQ(plan.page.readers, c.readers) << at;
    EXPECT_EQ(plan.page.pieceHelpers, c.helpers) << at;
    EXPECT_EQ(plan.page.batchThread, c.batch) << at;
    EXPECT_EQ(plan.listingThreads, c.listing) << at;
  }
}

TEST(RunPlan, ASmallInputStartsNoThreadAndNoMoreReadersThanFiles) {
  constexpr std::uint64_t MIB = 1 << 20;
  constexpr std::uint64_t UNKNOWN = NameList::UNKNOWN_BYTES;
  const PagePlan full = planRun(16, 1u << 20, UriEncoding::Base64).page;
  struct Case {
    std::size_t files;
    std::uint64_t bytes;
    unsigned readers, helpers;
    bool batch;
  };
  const Case cases[] = {
      {1, 100, 0, 0, false},
      {10, 1000000, 0, 0, false},
      {1, MIB, 0, 0, false},
      {1, 4 * MIB - 16 * 1024 - 1, 0, 0, false},  // the last byte of a small run
      {1, 4 * MIB - 16 * 1024, 1, 2, true},
      {255, 0, 0, 0, false},  // each file weighs 16 KiB
      {255, 16 * 1024, 6, 2, true},
      {256, 0, 6, 2, true},
      {3, 6 * MIB, 3, 2, true},
      {0, 0, 0, 0, false},
      {1, UNKNOWN, 1, 2, true},  // names from a list: not looked at, as before
      {300, UNKNOWN, 6, 2, true},
  };
  for (const Case& c : cases) {
    const PagePlan plan = planForInput(full, c.files, c.bytes);
    const std::string at = std::to_string(c.files) + " files of " + std::to_string(c.bytes) + " bytes";
    EXPECT_EQ(plan.readers, c.readers) << at;
    EXPECT_EQ(plan.pieceHelpers, c.helpers) << at;
    EXPECT_EQ(plan.batchThread, c.batch) << at;
    EXPECT_EQ(plan.spaceAhead, c.batch) << at;  // a small run sets no space aside either
  }
  // Counted or not, the descriptors this process has leave a small run alone.
  const PagePlan small = planThisPage(planRun(16, 1u << 20, UriEncoding::Base64), UriEncoding::Base64, 1, 100);
  EXPECT_EQ(small.readers + small.pieceHelpers, 0u);
  EXPECT_FALSE(small.batchThread || small.spaceAhead);
  // One processor has nothing to take away.
  const PagePlan alone = planForInput(planRun(1, 1u << 20, UriEncoding::Base64).page, 300, UNKNOWN);
  EXPECT_EQ(alone.readers + alone.pieceHelpers, 0u);
  EXPECT_FALSE(alone.batchThread);
}

}  // namespace
}  // namespace quorrin
