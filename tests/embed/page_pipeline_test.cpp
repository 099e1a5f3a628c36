// Pages written with worker threads reading and encoding ahead must equal,
// byte for byte and report for report, the page written on one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "embed/page_writer.h"
#include "support/console_in_temp_dir.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

constexpr std::size_t PIECE = 3 << 17;  // input per streamed piece

struct Written {
  PageStatus status = PageStatus::CannotCreate;
  std::string page;
  std::vector<std::string> reports;  // one line per outcome, every field
  std::vector<std::string> progress;
};

Written writeWith(const std::vector<std::string>& names, PageOptions options, unsigned processors) {
  options.processors = processors;
  Written out;
  out.status = writePage(
      "page.html", names, options,
      [&](const FileOutcome& o) {
        out.reports.push_back(o.name + "|" + (o.processed ? "1" : "0") + "|" + std::to_string(o.inputBytes) + "|" +
                              std::to_string(o.uriBytes) + "|" + o.mimeType + "|" + o.variable + "|" + o.reason);
      },
      nullptr,
      [&](const std::string& name, std::uint64_t done, std::uint64_t total) {
        out.progress.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total));
      });
  out.page = readFileBytes("page.html");
  std::filesystem::remove("page.html");
  return out;
}

// Bytes that differ from file to file and from place to place.
std::string bytesOf(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

class PagePipeline : public testing::ConsoleInTempDir<> {};

TEST_F(PagePipeline, EveryProcessorCountWritesThePageOfOneThread) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name, std::size_t length) {
    ASSERT_TRUE(writeFileBytes(name, bytesOf(length, static_cast<unsigned>(names.size()))));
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
      const PageOptions options{form, hex};
      const Written one = writeWith(names, options, 1);
      ASSERT_EQ(one.status, PageStatus::Written);
      ASSERT_EQ(one.reports.size(), names.size());
      for (const unsigned processors : {2u, 3u, 5u, 16u}) {
        SCOPED_TRACE(std::string(form == PageForm::JavaScript ? "JavaScript" : "images") + (hex ? ", hex" : ", Base64") +
                     ", processors " + std::to_string(processors));
        const Written many = writeWith(names, options, processors);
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
    const Written one = writeWith(names, PageOptions{}, 1);
    const Written many = writeWith(names, PageOptions{}, 8);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.reports, one.reports);
    EXPECT_EQ(many.page, one.page);
  }
}

}  // namespace
}  // namespace quorrin
