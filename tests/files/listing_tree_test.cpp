// The walk of the current directory and its folders, on a real tree: the
// order of the paths, the files it leaves out and what it asks of the caller.

#include "files/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::makeDirectory;
using testing::writeFileBytes;
using Names = std::vector<std::string>;

// Most tests go through walk(), which accepts every path and also checks that no folder went
// unlisted and no failure was reported, so an expected list stands for a complete walk. The test
// of the caller's predicate calls listTree itself, with a predicate that records what it is asked.
// Paths are relative to the temporary directory entered in SetUp.
class ListingTree : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  static void file(const std::string& path) { ASSERT_TRUE(writeFileBytes(path, "x")) << path; }
  static void folder(const std::string& path) { ASSERT_TRUE(makeDirectory(path)) << path; }
  static Names walk(const std::vector<FileIdentity>& leftOut = {}) {
    std::vector<UnlistedFolder> unlisted;
    std::string failure;
    const Names paths = listTree([](std::string_view) { return true; }, leftOut, unlisted, &failure).strings();
    EXPECT_TRUE(unlisted.empty());
    EXPECT_EQ(failure, "");
    return paths;
  }
  testing::ScopedTempDir dir;
};

// Case aside, "B.txt" and "b/q.txt" first differ at "." (0x2E) and "/" (0x2F), so the file comes
// first. Empty folders add no path.
TEST_F(ListingTree, YieldsEveryDepthByWholePathIgnoringCase) {
  for (const char* name : {"a", "a/b", "a-b", "b", "empty", "empty/deeper"}) folder(name);
  for (const char* name : {"B.txt", "b/q.txt", "a/z.txt", "a/b/c.txt", "a.txt", "a-b/y.txt"}) file(name);
  // "-" and "." sort before "/", so a folder's files can come after a name
  // that begins like it.
  EXPECT_EQ(walk(), (Names{"a-b/y.txt", "a.txt", "a/b/c.txt", "a/z.txt", "B.txt", "b/q.txt"}));
}

TEST_F(ListingTree, LeavesOutWhatAListingLeavesOutAtAnyDepth) {
  folder("sub");
  folder("sub/deep");
  file("sub/deep/kept.png");
  file("sub/locked.png");
  ASSERT_TRUE(testing::makeReadOnly("sub/locked.png"));
  ASSERT_FALSE(testing::makeHiddenFile("sub", "hidden.png", "x").empty());
  ASSERT_FALSE(testing::makeHiddenFile("sub/deep", "hidden.png", "x").empty());
  // The kept file shares its folder with a hidden one: files are left out singly, not by folder.
  EXPECT_EQ(walk(), Names{"sub/deep/kept.png"});
}

TEST_F(ListingTree, AsksForEveryFileBeforeLookingAtIt) {
  folder("sub");
  for (const char* name : {"a.png", "a.txt", "sub/b.png", "sub/b.txt"}) file(name);
  Names asked;
  std::vector<UnlistedFolder> unlisted;
  const Names paths = listTree(
      [&asked](std::string_view path) {
        // Copied into a string, since the view need not outlive the call.
        asked.emplace_back(path);
        // The size check comes first because size() - 4 would wrap around on a shorter path and
        // make substr throw.
        return path.size() > 4 && path.substr(path.size() - 4) == ".png";
      },
      {}, unlisted)
                          .strings();
  EXPECT_EQ(paths, (Names{"a.png", "sub/b.png"}));
  // Sorted because the test fixes which files are asked about, not in what order.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (Names{"a.png", "a.txt", "sub/b.png", "sub/b.txt"}));  // folders are not asked about
}

TEST_F(ListingTree, LeavesOutTheGivenFilesWhereverTheyLie) {
  folder("out");
  for (const char* name : {"a.png", "out/page.html", "out/report.json", "page.html"}) file(name);
  std::vector<FileIdentity> leftOut(2);
  ASSERT_TRUE(identityOf("out/page.html", leftOut[0]));
  ASSERT_TRUE(identityOf("./out/../out/report.json", leftOut[1]));  // any spelling of it
  // The top "page.html" stays although "out/page.html" is left out: the file counts, not its name.
  EXPECT_EQ(walk(leftOut), (Names{"a.png", "page.html"}));
  FileIdentity none;
  EXPECT_FALSE(identityOf("missing", none));
}

TEST_F(ListingTree, AnEmptyTreeYieldsNothing) {
  folder("empty");
  folder("empty/deeper");
  // A failed walk can yield an empty list too; the checks inside walk() tell the two apart.
  EXPECT_EQ(walk(), Names{});
}

}  // namespace
}  // namespace quorrin
