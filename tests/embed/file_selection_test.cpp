/*
 * Checks which directory entries a mask selects and which names count as existing files. Each test
 * fills a fresh current directory, then compares the collected names, in order, or asks about
 * single names. Both functions read wildcards and pass over dot files and directories; read-only
 * files are left out unless fileExists is told to allow them.
 */
#include "embed/file_selection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::writeFileBytes;
using Names = std::vector<std::string>;

// Selection always works on the current directory: each test runs inside a
// fresh one.
class FileSelection : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  // chmod sets the exact mode whatever the umask is. A failed assertion ends only this helper, not
  // the calling test.
  static void file(const char* name, mode_t mode = 0644) {
    ASSERT_TRUE(writeFileBytes(name, "x"));
    ASSERT_EQ(::chmod(name, mode), 0);
  }
  ScopedTempDir dir;
};

TEST_F(FileSelection, CollectsMatchingOrdinaryFilesInListingOrder) {
  file("b.png");
  file("A.PNG");
  file("c.txt");
  file("a.b.png");  // "*" settles on the first "."
  file("locked.png", 0444);
  file(".hidden.png");
  ASSERT_EQ(::mkdir("dir.png", 0777), 0);
  ASSERT_EQ(::mkfifo("fifo.png", 0666), 0);
  EXPECT_EQ(collectMatchingFiles("*.png"), (Names{"A.PNG", "b.png"}));
  // The order ignores case: "a.b.png" precedes "A.PNG" because b sorts before p.
  EXPECT_EQ(collectMatchingFiles("*"), (Names{"a.b.png", "A.PNG", "b.png", "c.txt"}));
}

TEST_F(FileSelection, APlainNameAlsoCollectsLongerNames) {
  file("file.txt");
  file("file.txt.bak");
  file("file.tx");
  // The mask acts as a prefix here, and "file.tx" is too short to match it.
  EXPECT_EQ(collectMatchingFiles("file.txt"), (Names{"file.txt", "file.txt.bak"}));
  EXPECT_EQ(collectMatchingFiles("FILE.TXT"), (Names{"file.txt", "file.txt.bak"}));
}

TEST_F(FileSelection, NothingToCollect) {
  EXPECT_EQ(collectMatchingFiles("*"), Names{});  // empty directory
  file("locked", 0444);
  file(".dot");
  ASSERT_EQ(::mkdir("sub", 0777), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  EXPECT_EQ(collectMatchingFiles("*"), Names{});
  // With an ordinary file present, the empty result below can only come from the mask.
  file("x");
  EXPECT_EQ(collectMatchingFiles(""), Names{});  // an empty mask matches nothing
}

TEST_F(FileSelection, FileExistsUnderEitherFilter) {
  file("plain");
  file("locked", 0444);
  file(".dot");
  ASSERT_EQ(::mkdir("sub", 0777), 0);
  EXPECT_TRUE(fileExists("plain", false));
  EXPECT_TRUE(fileExists("plain", true));
  EXPECT_FALSE(fileExists("locked", false));
  EXPECT_TRUE(fileExists("locked", true));  // what the overwrite prompt asks about
  for (const bool allowReadOnly : {false, true}) {
    EXPECT_FALSE(fileExists(".dot", allowReadOnly));
    EXPECT_FALSE(fileExists("sub", allowReadOnly));
    EXPECT_FALSE(fileExists("absent", allowReadOnly));
    EXPECT_FALSE(fileExists("", allowReadOnly));
  }
  // Wildcards act as in any pattern.
  EXPECT_TRUE(fileExists("pl*", false));
  // Only "locked" matches, and it is read-only, so the filter decides the answer.
  EXPECT_FALSE(fileExists("lo*", false));
  EXPECT_TRUE(fileExists("lo?ked", true));
}

}  // namespace
}  // namespace quorrin
