#include "app/run_plan.h"

#include <gtest/gtest.h>

namespace quorrin {
namespace {

TEST(RunPlan, FollowsTheProcessorsAndTheFreeDescriptors) {
  constexpr unsigned PLENTY = 1u << 20;
  struct Case {
    unsigned processors;
    unsigned descriptors;
    UriEncoding encoding;
    unsigned readers, helpers, placed, listing;
    bool batch;
  };
  const Case cases[] = {
      {1, PLENTY, UriEncoding::Base64, 0, 0, 0, 1, false},  // main alone
      {2, PLENTY, UriEncoding::Base64, 2, 1, 1, 2, true},
      {3, PLENTY, UriEncoding::Base64, 2, 2, 1, 3, true},
      {7, PLENTY, UriEncoding::Base64, 6, 2, 1, 7, true},
      {16, PLENTY, UriEncoding::Base64, 6, 2, 1, 8, true},
      {16, PLENTY, UriEncoding::PercentHex, 5, 2, 1, 8, true},
      // Two descriptors a reader, five kept for the page and what else the run opens.
      {16, 5, UriEncoding::Base64, 0, 2, 1, 8, true},
      {16, 8, UriEncoding::Base64, 1, 2, 1, 8, true},
      {16, 13, UriEncoding::Base64, 4, 2, 1, 8, true},
      {16, 0, UriEncoding::Base64, 0, 2, 1, 8, true},
  };
  for (const Case& c : cases) {
    const RunPlan plan = planRun(c.processors, c.descriptors, c.encoding);
    const std::string at = std::to_string(c.processors) + " processors, " + std::to_string(c.descriptors) + " descriptors";
    EXPECT_EQ(plan.page.readers, c.readers) << at;
    EXPECT_EQ(plan.page.pieceHelpers, c.helpers) << at;
    EXPECT_EQ(plan.page.placedHelpers, c.placed) << at;
    EXPECT_EQ(plan.page.batchThread, c.batch) << at;
    EXPECT_EQ(plan.listingThreads, c.listing) << at;
  }
}

}  // namespace
}  // namespace quorrin
