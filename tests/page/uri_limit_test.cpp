// The longest URI a page takes: a file at the limit exactly is processed,
// one byte past it is refused by its length before it is read, on one
// thread and on many, for small files and for large placed ones.

#include "page/page_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pipeline_pages.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::writeFileBytes;

class UriLimit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  testing::ScopedTempDir dir;
};

TEST_F(UriLimit, TheLimitItselfIsTakenAndOneBytePastIsNot) {
  // The same bytes under a ".jpeg" name have a head one byte longer
  // ("data:image/jpeg;base64," against "data:image/png;base64,").
  constexpr std::size_t LARGE = (3 << 19) + 3;  // more than one piece: read and written by pieces
  for (const char* name : {"a.png", "a.jpeg"}) ASSERT_TRUE(writeFileBytes(name, "abc"));
  for (const char* name : {"big.png", "big.jpeg"}) ASSERT_TRUE(writeFileBytes(name, std::string(LARGE, 'z')));
  const std::vector<std::string> names{"a.jpeg", "a.png", "big.jpeg", "big.png"};
  struct Case {
    bool hex;
    std::uint64_t most;
    std::vector<std::string> outcomes;  // name, processed, sizes
  };
  const std::uint64_t base64Large = 22 + LARGE / 3 * 4;
  const std::uint64_t hexLarge = 15 + LARGE * 3;
  const Case cases[] = {
      {false, 26, {"a.jpeg|0|0|0", "a.png|1|3|26", "big.jpeg|0|0|0", "big.png|0|0|0"}},
      {false, 27, {"a.jpeg|1|3|27", "a.png|1|3|26", "big.jpeg|0|0|0", "big.png|0|0|0"}},
      {false, base64Large,
       {"a.jpeg|1|3|27", "a.png|1|3|26", "big.jpeg|0|0|0",
        "big.png|1|" + std::to_string(LARGE) + "|" + std::to_string(base64Large)}},
      {true, 24, {"a.jpeg|0|0|0", "a.png|1|3|24", "big.jpeg|0|0|0", "big.png|0|0|0"}},
      {true, hexLarge + 1,
       {"a.jpeg|1|3|25", "a.png|1|3|24", "big.jpeg|1|" + std::to_string(LARGE) + "|" + std::to_string(hexLarge + 1),
        "big.png|1|" + std::to_string(LARGE) + "|" + std::to_string(hexLarge)}},
      {false, 0,  // no limit
       {"a.jpeg|1|3|27", "a.png|1|3|26", "big.jpeg|1|" + std::to_string(LARGE) + "|" + std::to_string(base64Large + 1),
        "big.png|1|" + std::to_string(LARGE) + "|" + std::to_string(base64Large)}},
  };
  for (const Case& c : cases) {
    PageOptions options = testing::optionsOf(PageForm::Images, c.hex);
    options.longestUri = c.most;
    const testing::WrittenPage one = testing::writePageOn(names, options, 1);
    ASSERT_EQ(one.status, PageStatus::Written);
    ASSERT_EQ(one.reports.size(), c.outcomes.size());
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      const std::string& report = one.reports[i];
      EXPECT_EQ(report.substr(0, c.outcomes[i].size()), c.outcomes[i]) << c.most << " " << report;
      if (report.find("|0|0|0|") != std::string::npos) {
        EXPECT_EQ(report.substr(report.rfind('|') + 1), "URI longer than the limit") << report;
      }
    }
    // Threads reading ahead, and placing the large file, refuse the same.
    for (const unsigned processors : {2u, 5u}) {
      const testing::WrittenPage many = testing::writePageOn(names, options, processors);
      EXPECT_EQ(many.page, one.page) << c.most << " on " << processors;
      EXPECT_EQ(many.reports, one.reports) << c.most << " on " << processors;
    }
  }
}

}  // namespace
}  // namespace quorrin
