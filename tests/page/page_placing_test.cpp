// A large file's text written at its place by several threads, its writes
// cut where the page crosses a multiple of 512 KiB in Base64 and of 4 KiB in
// percent-hex: wherever between two cuts the text begins, and however its
// last piece ends, the page is that of one thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "page/page_writer.h"
#include "page/piece_team.h"
#include "support/console_in_temp_dir.h"
#include "support/pipeline_pages.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::varyingBytes;
using testing::writeFileBytes;
using testing::WrittenPage;
using testing::writePageOn;

constexpr std::size_t PIECE = URI_PIECE;

class PagePlacingOffsets : public testing::ConsoleInTempDir<> {};

// Where the text of "big.bin" begins on the page written from `names`.
std::uint64_t textStart(const std::string& page) {
  const std::size_t line = page.find("jsFileBigbin");
  if (line == std::string::npos) return 0;
  return page.find(',', page.find("data:", line)) + 1;
}

TEST_F(PagePlacingOffsets, TextBeginningAnywhereBetweenTwoCutsAndEndingAnyWayIsThePageOfOneThread) {
  for (const bool hex : {false, true})
    for (const std::size_t length : {4 * PIECE, 4 * PIECE + 1, 5 * PIECE + 2, 6 * PIECE - 1}) {
      ASSERT_TRUE(writeFileBytes("big.bin", varyingBytes(length, static_cast<unsigned>(length))));
      const PageOptions options = testing::optionsOf(PageForm::Images, hex);
      // The text's start after a cut: on one, 1 byte and half way past one
      // (the last piece then ends on a cut or 1 byte past one in Base64), and
      // 1 byte before one (a first piece of one byte).
      const std::uint64_t cut = PieceTeam::placedCut(hex ? UriEncoding::PercentHex : UriEncoding::Base64);
      for (const std::uint64_t wanted : {std::uint64_t{0}, std::uint64_t{1}, cut / 2 + 1, cut - 1}) {
        SCOPED_TRACE(std::string(hex ? "hex" : "Base64") + ", length " + std::to_string(length) + ", text at " +
                     std::to_string(wanted) + " past a cut");
        // A small file before it moves the text: by 3 bytes per byte in hex,
        // 4 per 3 bytes in Base64, and by one per letter of its name.
        std::string filler;
        std::size_t fillerLength = 0;
        for (std::string name = "f.png"; filler.empty() && name.size() < 9; name.insert(1, "x")) {
          const std::size_t least = hex ? 1 : 3;
          ASSERT_TRUE(writeFileBytes(name, varyingBytes(least, 1)));
          const WrittenPage probe = writePageOn({name, "big.bin"}, options, 1);
          ASSERT_EQ(probe.status, PageStatus::Written);
          const std::uint64_t shift = (wanted + cut - textStart(probe.page) % cut) % cut;
          if (hex) {
            filler = name;
            fillerLength = least + static_cast<std::size_t>(shift * 2731 % cut);  // 3 * 2731 is 1 modulo 4096
          } else if (shift % 4 == 0) {
            filler = name;
            fillerLength = least + static_cast<std::size_t>(shift / 4 * 3);
          }
          if (filler.empty()) std::remove(name.c_str());
        }
        ASSERT_FALSE(filler.empty());
        ASSERT_TRUE(writeFileBytes(filler, varyingBytes(fillerLength, 1)));
        const WrittenPage one = writePageOn({filler, "big.bin"}, options, 1);
        ASSERT_EQ(one.status, PageStatus::Written);
        ASSERT_EQ(textStart(one.page) % cut, wanted);
        for (const unsigned processors : {2u, 4u}) {
          const WrittenPage many = writePageOn({filler, "big.bin"}, options, processors);
          EXPECT_EQ(many.status, one.status);
          EXPECT_EQ(many.reports, one.reports);
          EXPECT_EQ(many.progress, one.progress);
          EXPECT_TRUE(many.page == one.page) << "processors " << processors;
        }
        std::remove(filler.c_str());
      }
    }
  EXPECT_EQ(console(), "");
}

}  // namespace
}  // namespace quorrin
