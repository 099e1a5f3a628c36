// Pages written with worker threads reading and encoding ahead must equal,
// byte for byte and report for report, the page written on one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "page/page_writer.h"
#include "support/console_in_temp_dir.h"
#include "support/pipeline_pages.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::varyingBytes;
using testing::writeFileBytes;
using testing::WrittenPage;
using testing::writePageOn;

constexpr std::size_t PIECE = URI_PIECE;  // input per streamed piece

class PagePipeline : public testing::ConsoleInTempDir<> {};

TEST_F(PagePipeline, EveryProcessorCountWritesThePageOfOneThread) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name, std::size_t length) {
    ASSERT_TRUE(writeFileBytes(name, varyingBytes(length, static_cast<unsigned>(names.size()))));
    names.push_back(name);
  };
  // Far more small files than four workers hold ahead, empty ones among them,
  // and twin variable names for the JavaScript form.
  for (unsigned i = 0; i < 1200; ++i) add("s" + std::to_string(i) + (i % 3 == 0 ? ".png" : ".txt"), i % 17 == 0 ? 0 : i * 37 % 5000);
  add("S1.png", 10);
  add("s_1.png", 11);
  // Lengths at the piece's edges and at the read-ahead size of four pieces.
  for (const std::size_t length : {PIECE - 1, PIECE, PIECE + 1, 2 * PIECE + 2, 4 * PIECE - 1, 4 * PIECE + 1})
    add("edge" + std::to_string(length) + ".bin", length);
  // Names that cannot be read: gone since they were listed, and a directory.
  names.insert(names.begin() + 100, "gone.gif");
  ASSERT_TRUE(std::filesystem::create_directory("folder.gif"));
  names.insert(names.begin() + 200, "folder.gif");
  // A few small files after the large ones.
  for (unsigned i = 0; i < 40; ++i) add("t" + std::to_string(i) + ".jpg", 1 + i);

  for (const PageForm form : {PageForm::Images, PageForm::JavaScript})
    for (const bool hex : {false, true}) {
      const PageOptions options = testing::optionsOf(form, hex);
      const WrittenPage one = writePageOn(names, options, 1);
      ASSERT_EQ(one.status, PageStatus::Written);
      ASSERT_EQ(one.reports.size(), names.size());
      for (const unsigned processors : {2u, 3u, 5u, 16u}) {
        SCOPED_TRACE(std::string(form == PageForm::JavaScript ? "JavaScript" : "images") + (hex ? ", hex" : ", Base64") +
                     ", processors " + std::to_string(processors));
        const WrittenPage many = writePageOn(names, options, processors);
        EXPECT_EQ(many.status, PageStatus::Written);
        EXPECT_EQ(many.reports, one.reports);
        EXPECT_EQ(many.progress, one.progress);
        EXPECT_TRUE(many.page == one.page) << "pages of " << many.page.size() << " and " << one.page.size() << " bytes";
      }
    }
  EXPECT_EQ(console(), "");
}

// Fewer files than workers, and a page of nothing but failures.
TEST_F(PagePipeline, FewerFilesThanWorkersAndOnlyFailures) {
  ASSERT_TRUE(writeFileBytes("a.png", "abc"));
  ASSERT_TRUE(writeFileBytes("empty.png", ""));
  const std::vector<std::vector<std::string>> cases = {{"a.png"}, {"gone.png"}, {"empty.png", "gone.png"}, {}};
  for (const auto& names : cases) {
    const WrittenPage one = writePageOn(names, PageOptions{}, 1);
    const WrittenPage many = writePageOn(names, PageOptions{}, 8);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.reports, one.reports);
    EXPECT_EQ(many.page, one.page);
  }
}

}  // namespace
}  // namespace quorrin
