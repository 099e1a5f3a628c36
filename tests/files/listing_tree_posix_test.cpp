// The walk meets what only POSIX stages cheaply: links to files, to folders
// and round to a parent, dot folders, FIFOs, entries of no known type, and
// folders that fail at their opening or midway (at the system-call seam,
// since root reads any folder).

#include "files/listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/listing_order.h"
#include "files/posix_calls.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::writeFileBytes;
using Names = std::vector<std::string>;

class ListingTreePosix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.enter());
    failingFolder = nullptr;
  }
  void TearDown() override { posixCalls() = systemPosixCalls(); }
  // A failed ASSERT ends only this helper: the test is marked as failed but goes on.
  static void file(const std::string& path) { ASSERT_TRUE(writeFileBytes(path, "x")) << path; }
  // mkdir makes a single level, so tests must create parents before children.
  static void folder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path; }
  // The target is stored as given and resolved from the link's own folder, not from the current
  // directory.
  static void link(const char* target, const std::string& path) { ASSERT_EQ(::symlink(target, path.c_str()), 0) << path; }
  // Without `unlisted`, the folders that failed land in a local list that is dropped, so such a
  // test does not notice them.
  Names walk(std::vector<UnlistedFolder>* unlisted = nullptr, std::string* failure = nullptr,
             const std::vector<FileIdentity>& leftOut = {}, ListingSpread spread = {}) const {
    std::vector<UnlistedFolder> mine;
    return listTree([](std::string_view) { return true; }, leftOut, unlisted != nullptr ? *unlisted : mine, failure,
                    spread)
        .strings();
  }

  // The folder whose opening or reading the seam fails, and how.
  static inline const char* failingFolder = nullptr;
  static inline int failure = 0;
  static DIR* failingOpendir(const char* path) {
    // The match is on the exact spelling the walk uses: "a/locked" with no leading "./", and "."
    // for the top.
    if (failingFolder != nullptr && std::strcmp(path, failingFolder) == 0) {
      errno = failure;
      return nullptr;
    }
    return systemPosixCalls().opendir(path);
  }

  testing::ScopedTempDir dir;
};

TEST_F(ListingTreePosix, FollowsLinksToFilesButNeverIntoFolders) {
  folder("sub");
  folder("sub/deep");
  file("sub/deep/a.png");
  file("top.png");
  link("../top.png", "sub/to-top.png");
  link("deep", "sub/to-deep");    // a second way into a folder: not taken
  link("..", "sub/deep/up");      // round to a parent: no loop
  link("/", "root");
  link("missing", "sub/dangling.png");
  ASSERT_EQ(::mkfifo("sub/fifo.png", 0666), 0);
  // The linked file appears under the link's own path as well as its real one; the dangling link
  // and the FIFO give nothing.
  EXPECT_EQ(walk(), (Names{"sub/deep/a.png", "sub/to-top.png", "top.png"}));
}

TEST_F(ListingTreePosix, DotFoldersAreLeftWithEverythingInThem) {
  folder(".git");
  file(".git/config");
  folder("sub");
  folder("sub/.cache");
  folder("sub/.cache/more");
  // "more" has no dot of its own, so its file is missing only because the walk stays out of the
  // dot folder above it.
  file("sub/.cache/more/a.png");
  file("sub/b.png");
  EXPECT_EQ(walk(), Names{"sub/b.png"});
}

TEST_F(ListingTreePosix, AFolderThatCannotBeOpenedIsNamedAndTheWalkGoesOn) {
  folder("a");
  folder("a/locked");
  folder("a/locked/inner");
  folder("b");
  for (const char* name : {"a/1.txt", "a/locked/2.txt", "a/locked/inner/3.txt", "b/4.txt"}) file(name);
  failingFolder = "a/locked";
  failure = EACCES;
  posixCalls().opendir = failingOpendir;
  std::vector<UnlistedFolder> unlisted;
  // The stale text shows that a walk whose top folder opens empties the string.
  std::string why = "stale";
  EXPECT_EQ(walk(&unlisted, &why), (Names{"a/1.txt", "b/4.txt"}));
  // Only the folder that failed is named; "a/locked/inner" lies beneath it and is never reached.
  ASSERT_EQ(unlisted.size(), 1u);
  EXPECT_EQ(unlisted[0].path, "a/locked");
  EXPECT_EQ(unlisted[0].reason, std::strerror(EACCES));
  EXPECT_EQ(why, "");

  // The current directory itself: nothing, and why.
  failingFolder = ".";
  failure = EIO;
  // The list still holds "a/locked" from the first walk and must come back empty: a failure of the
  // top is told through `why` alone.
  EXPECT_EQ(walk(&unlisted, &why), Names{});
  EXPECT_EQ(why, std::strerror(EIO));
  EXPECT_TRUE(unlisted.empty());
}

TEST_F(ListingTreePosix, AFolderThatBreaksOffMidwayCountsForNothing) {
  folder("a");
  folder("a/b");
  for (const char* name : {"a/1.txt", "a/2.txt", "a/3.txt", "a/b/4.txt", "5.txt"}) file(name);
  static DIR* broken;
  static int read;
  broken = nullptr;
  read = 0;
  posixCalls().opendir = [](const char* path) {
    DIR* opened = systemPosixCalls().opendir(path);
    if (std::strcmp(path, "a") == 0) broken = opened;
    return opened;
  };
  posixCalls().readdir = [](DIR* d) -> dirent* {
    // The && keeps reads of other folders out of the count. "a" holds four names besides "." and
    // "..", so the third read fails midway in whatever order they come.
    if (d == broken && ++read == 3) {
      errno = EIO;
      return nullptr;
    }
    return systemPosixCalls().readdir(d);
  };
  std::vector<UnlistedFolder> unlisted;
  const Names paths = walk(&unlisted);
  // Neither its files nor its folders: a part would pass for the whole.
  EXPECT_EQ(paths, Names{"5.txt"});
  ASSERT_EQ(unlisted.size(), 1u);
  EXPECT_EQ(unlisted[0].path, "a");
}

TEST_F(ListingTreePosix, UnlistedFoldersComeInListingOrder) {
  for (const char* name : {"B", "a", "c", "c/d"}) folder(name);
  posixCalls().opendir = [](const char* path) -> DIR* {
    // Only "." and "c" open, so "c/d" is found and then refused, like "a" and "B".
    if (std::strcmp(path, ".") != 0 && std::strcmp(path, "c") != 0) {
      errno = EACCES;
      return nullptr;
    }
    return systemPosixCalls().opendir(path);
  };
  std::vector<UnlistedFolder> unlisted;
  walk(&unlisted);
  Names paths;
  for (const UnlistedFolder& folder : unlisted) paths.push_back(folder.path);
  // Plain byte order would put "B" first; the listing order ignores case.
  EXPECT_EQ(paths, (Names{"a", "B", "c/d"}));
}

TEST_F(ListingTreePosix, EntriesOfNoKnownTypeAreLookedAtWithoutFollowingLinks) {
  folder("sub");
  folder("sub/deep");
  file("sub/deep/a.png");
  file("b.png");
  link("sub", "to-sub");
  link("../b.png", "sub/to-b.png");
  // Taken before readdir is replaced, as the yardstick for the second walk.
  const Names known = walk();
  posixCalls().readdir = [](DIR* d) -> dirent* {
    dirent* entry = systemPosixCalls().readdir(d);
    // With the type gone the walk must look for itself. If that look followed links, "to-sub"
    // would pass for a folder and its files would come twice.
    if (entry != nullptr) entry->d_type = DT_UNKNOWN;
    return entry;
  };
  EXPECT_EQ(walk(), known);
  // Pins the yardstick too, or both walks could be wrong alike.
  EXPECT_EQ(known, (Names{"b.png", "sub/deep/a.png", "sub/to-b.png"}));
}

// Small folders share the stats of the whole tree: spread over threads, the
// walk yields what one thread yields, the left-out file included.
TEST_F(ListingTreePosix, ManySmallFoldersSpreadOverThreadsYieldWhatOneThreadYields) {
  Names expected;
  for (int f = 0; f < 30; ++f) {
    const std::string name = "f" + std::to_string(f);
    folder(name);
    for (int i = 0; i < 50; ++i) {
      // Of i = 0 to 49, eight are multiples of 7 and become read-only, which a listing leaves out.
      // That leaves 42 in each folder, and 30 * 42 - 1 = 1259 expected paths.
      const std::string path = name + "/" + std::to_string(i) + (i % 7 == 0 ? ".ro" : ".bin");
      file(path);
      if (i % 7 == 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      } else if (path != "f17/3.bin") {
        expected.push_back(path);
      }
    }
  }
  // The loops count f2 before f10, while the listing compares characters and puts f10 first.
  sortListing(expected);
  std::vector<FileIdentity> leftOut(1);
  ASSERT_TRUE(identityOf("f17/3.bin", leftOut[0]));
  // A folder's 50 files stay below the 64 of the second spread, while the tree's 1500 go well past
  // it.
  for (const ListingSpread each : {ListingSpread{1u << 30, 1}, ListingSpread{64, 4}})
    EXPECT_EQ(walk(nullptr, nullptr, leftOut, each), expected) << each.threads;
}

}  // namespace
}  // namespace quorrin
