// File selection meets entries only POSIX has: FIFOs and dangling links.

#include "selection/file_selection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorrin {
namespace {

using Names = std::vector<std::string>;

TEST(FileSelectionPosix, FifosAndDanglingLinksAreNeverCollected) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  ASSERT_TRUE(testing::writeFileBytes("b.png", "x"));
  // Opening a FIFO to read blocks until a writer comes, so collecting one could hang a run.
  ASSERT_EQ(::mkfifo("fifo.png", 0666), 0);
  // The target is never created: the directory lists the link, but following it finds no file.
  ASSERT_EQ(::symlink("nowhere", "dangling.png"), 0);
  EXPECT_EQ(collectMatchingFiles("*"), Names{"b.png"});
  // Allowing read-only files must not let other kinds of entry through.
  for (const bool allowReadOnly : {false, true}) {
    EXPECT_FALSE(fileExists("fifo.png", allowReadOnly));
    EXPECT_FALSE(fileExists("dangling.png", allowReadOnly));
  }
}

}  // namespace
}  // namespace quorrin
