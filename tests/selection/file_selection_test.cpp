/*
 * Runs the selection functions against real files in a fresh current directory. Two things decide
 * each result: whether the mask matches the name, and whether the entry is an ordinary file,
 * neither hidden, read-only nor a directory. collectMatchingFiles returns the names that pass
 * both, while fileExists asks the same of one pattern and can be told to accept read-only files.
 */
#include "selection/file_selection.h"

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
  static void file(const char* name) { ASSERT_TRUE(writeFileBytes(name, "x")); }
  static void lockedFile(const char* name) {
    file(name);
    ASSERT_TRUE(testing::makeReadOnly(name));
  }
  // Returns the name the file really got, which later checks must use. A function that returns a
  // value cannot use ASSERT_TRUE, hence EXPECT_FALSE.
  static std::string hiddenFile(const char* name) {
    const std::string hidden = testing::makeHiddenFile("", name, "x");
    EXPECT_FALSE(hidden.empty()) << name;
    return hidden;
  }
  ScopedTempDir dir;
};

TEST_F(FileSelection, CollectsMatchingOrdinaryFilesInListingOrder) {
  file("b.png");
  file("A.PNG");
  file("c.txt");
  file("a.b.png");  // "*" settles on the first "."
  lockedFile("locked.png");
  hiddenFile("hidden.png");
  ASSERT_TRUE(testing::makeDirectory("dir.png"));
  EXPECT_EQ(collectMatchingFiles("*.png"), (Names{"A.PNG", "b.png"}));
  // The order ignores case and creation order: "a.b.png" comes before "A.PNG" because "b" sorts
  // before "p", though plain byte order would put the capital first.
  EXPECT_EQ(collectMatchingFiles("*"), (Names{"a.b.png", "A.PNG", "b.png", "c.txt"}));
}

TEST_F(FileSelection, APlainNameAlsoCollectsLongerNames) {
  file("file.txt");
  file("file.txt.bak");
  // One letter short of the mask, so it stays out: the name may be longer than the mask, not
  // shorter.
  file("file.tx");
  EXPECT_EQ(collectMatchingFiles("file.txt"), (Names{"file.txt", "file.txt.bak"}));
  EXPECT_EQ(collectMatchingFiles("FILE.TXT"), (Names{"file.txt", "file.txt.bak"}));
}

TEST_F(FileSelection, MatchesNamesInAnyScriptByTheirBytes) {
  file("\xC3\xA9t\xC3\xA9.png");              // été.png
  file("\xE6\x97\xA5\xE6\x9C\xAC.png");       // 日本.png
  file("\xF0\x9F\x98\x80.gif");               // an emoji
  file("plain.png");
  // Lead bytes order these names: "p" is below 0xC3, which is below 0xE6.
  EXPECT_EQ(collectMatchingFiles("*.png"), (Names{"plain.png", "\xC3\xA9t\xC3\xA9.png", "\xE6\x97\xA5\xE6\x9C\xAC.png"}));
  EXPECT_EQ(collectMatchingFiles("\xC3\xA9"), Names{"\xC3\xA9t\xC3\xA9.png"});
  // "?" stands for one byte, so a three-byte character takes three.
  EXPECT_EQ(collectMatchingFiles("???\xE6\x9C\xAC"), Names{"\xE6\x97\xA5\xE6\x9C\xAC.png"});
  EXPECT_EQ(collectMatchingFiles("*.gif"), Names{"\xF0\x9F\x98\x80.gif"});
}

TEST_F(FileSelection, NothingToCollect) {
  EXPECT_EQ(collectMatchingFiles("*"), Names{});  // empty directory
  lockedFile("locked");
  hiddenFile("dot");
  ASSERT_TRUE(testing::makeDirectory("sub"));
  EXPECT_EQ(collectMatchingFiles("*"), Names{});
  // With an ordinary file present, the empty result below can only come from the mask.
  file("x");
  EXPECT_EQ(collectMatchingFiles(""), Names{});  // an empty mask matches nothing
}

TEST_F(FileSelection, FileExistsUnderEitherFilter) {
  file("plain");
  lockedFile("locked");
  const std::string hidden = hiddenFile("dot");
  ASSERT_TRUE(testing::makeDirectory("sub"));
  EXPECT_TRUE(fileExists("plain", false));
  EXPECT_TRUE(fileExists("plain", true));
  EXPECT_FALSE(fileExists("locked", false));
  EXPECT_TRUE(fileExists("locked", true));  // what the overwrite prompt asks about
  for (const bool allowReadOnly : {false, true}) {
    EXPECT_FALSE(fileExists(hidden, allowReadOnly));
    EXPECT_FALSE(fileExists("sub", allowReadOnly));
    EXPECT_FALSE(fileExists("absent", allowReadOnly));
    EXPECT_FALSE(fileExists("", allowReadOnly));
  }
  // Wildcards act as in any pattern.
  EXPECT_TRUE(fileExists("pl*", false));
  // The pattern matches "locked", but the read-only filter still refuses it.
  EXPECT_FALSE(fileExists("lo*", false));
  EXPECT_TRUE(fileExists("lo?ked", true));
}

}  // namespace
}  // namespace quorrin
