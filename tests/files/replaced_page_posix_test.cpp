// An old page, and what a page's name may be besides: the old page stays
// byte for byte until the whole new one takes its place in one rename, at
// the end of its links; devices and FIFOs are written through; only that
// old file is ever removed; two names of one destination are told alike;
// and a listing leaves a file out by identity, whatever its name.

#include "files/listing.h"
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "files/posix_calls.h"
#include "support/directory_entries_posix.h"
#include "support/open_without_unnamed_posix.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::entryExists;
using testing::readFileBytes;
using testing::ScopedTempDir;
using testing::writeFileBytes;
using Names = std::vector<std::string>;

class ReplacedPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    ASSERT_EQ(::mkdir(dir.pathOf("sub").c_str(), 0777), 0);
  }
  void TearDown() override { posixCalls() = systemPosixCalls(); }

  // Every entry of the directory and of sub/, sorted.
  Names everything() const {
    Names names = testing::directoryEntries(dir.path());
    for (const std::string& name : testing::directoryEntries(dir.pathOf("sub"))) names.push_back("sub/" + name);
    std::sort(names.begin(), names.end());
    return names;
  }

  bool isLink(const std::string& name) const {
    struct stat info {};
    return ::lstat(dir.pathOf(name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

  ScopedTempDir dir;
};

struct OldPageCase {
  const char* name;
  const char* page;                                         // the name given
  std::vector<std::pair<const char*, const char*>> links;  // name, where it points
  const char* old;                                          // the old page's file
};

TEST_F(ReplacedPage, StaysByteForByteUntilTheNewOneIsWhole) {
  const OldPageCase cases[] = {
      {"AFile", "page.html", {}, "page.html"},
      {"ThroughALink", "page.html", {{"page.html", "real.html"}}, "real.html"},
      {"ThroughTwoLinks", "page.html", {{"page.html", "mid.html"}, {"mid.html", "sub/real.html"}}, "sub/real.html"},
      {"ADotName", ".page.html", {}, ".page.html"},
  };
  for (const bool refused : {false, true}) {
    if (refused) posixCalls().open = testing::openWithoutUnnamed;
    for (const OldPageCase& c : cases) {
      for (const bool whole : {false, true}) {
        const std::string what = std::string(c.name) + (refused ? ", unnamed files refused" : "") +
                                 (whole ? ", closed" : ", discarded");
        ASSERT_TRUE(writeFileBytes(dir.pathOf(c.old), "precious"));
        for (const auto& [name, points] : c.links) {
          ::unlink(dir.pathOf(name).c_str());
          ASSERT_EQ(::symlink(points, dir.pathOf(name).c_str()), 0) << what;
        }
        const Names before = everything();
        OutputFile file;
        ASSERT_TRUE(file.create(dir.pathOf(c.page))) << what << ": " << file.failureReason();
        ASSERT_TRUE(file.write("the new page")) << what;
        EXPECT_EQ(readFileBytes(dir.pathOf(c.old)), "precious") << what;
        if (whole) {
          ASSERT_TRUE(file.close()) << what << ": " << file.failureReason();
          EXPECT_EQ(readFileBytes(dir.pathOf(c.old)), "the new page") << what;
        } else {
          file.discard();
          EXPECT_EQ(readFileBytes(dir.pathOf(c.old)), "precious") << what;
        }
        // No temporary is left, and every link is still a link.
        EXPECT_EQ(everything(), before) << what;
        for (const auto& link : c.links) EXPECT_TRUE(isLink(link.first)) << what << ": " << link.first;
      }
    }
  }
}

// Something put in the old page's place meanwhile is neither replaced nor
// removed.
TEST_F(ReplacedPage, AFileThatTookItsPlaceMeanwhileStays) {
  const std::string path = dir.pathOf("page.html");
  for (const bool refused : {false, true}) {
    if (refused) posixCalls().open = testing::openWithoutUnnamed;
    ASSERT_TRUE(writeFileBytes(path, "old"));
    OutputFile file;
    ASSERT_TRUE(file.create(path));
    ASSERT_TRUE(file.write("the page"));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(writeFileBytes(path, "someone else's"));
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.failureReason(), "File exists");
    file.discard();
    EXPECT_EQ(readFileBytes(path), "someone else's");
    EXPECT_EQ(testing::directoryEntries(dir.path()), (Names{"page.html", "sub"}));
  }
}

// A folder that takes no new name (no write permission, which binds root
// only when staged): the old page is written through, as it always was.
TEST_F(ReplacedPage, AFolderThatTakesNoNewNameHasTheOldPageWrittenThrough) {
  const std::string path = dir.pathOf("page.html");
  ASSERT_TRUE(writeFileBytes(path, "old"));
  posixCalls().open = [](const char* name, int flags, mode_t mode) {
    const bool newName = (flags & O_EXCL) != 0;
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EACCES;
      return -1;
    }
#endif
    if (newName) {
      errno = EACCES;
      return -1;
    }
    return ::open(name, flags, mode);
  };
  OutputFile file;
  ASSERT_TRUE(file.create(path)) << file.failureReason();
  EXPECT_EQ(readFileBytes(path), "");
  ASSERT_TRUE(file.write("new"));
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readFileBytes(path), "new");
}

// Devices and FIFOs, and links to them, are written through and stay what
// they are; a FIFO is opened only at the first write, so creating it waits
// for no reader.
TEST_F(ReplacedPage, DevicesAndFifosAreWrittenThrough) {
  ASSERT_EQ(::symlink("/dev/null", dir.pathOf("null.html").c_str()), 0);
  OutputFile toNull;
  ASSERT_TRUE(toNull.create(dir.pathOf("null.html")));
  ASSERT_TRUE(toNull.write("swallowed") && toNull.close());
  EXPECT_TRUE(isLink("null.html"));
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  const std::string fifo = dir.pathOf("pipe.html");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::symlink("pipe.html", dir.pathOf("to-pipe.html").c_str()), 0);
  for (const char* name : {"pipe.html", "to-pipe.html"}) {
    OutputFile file;
    ASSERT_TRUE(file.create(dir.pathOf(name))) << name;  // returns with no reader there
    std::string got;
    std::thread reader([&] { got = readFileBytes(fifo); });
    const bool written = file.write("through the pipe") && file.close();
    reader.join();
    EXPECT_TRUE(written) << name;
    EXPECT_EQ(got, "through the pipe") << name;
  }
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(isLink("to-pipe.html"));
}

// Only the regular file a page would replace is removed, at the end of its
// links; links, devices, FIFOs and folders stay.
TEST_F(ReplacedPage, OnlyTheOldFileItselfIsEverRemoved) {
  ASSERT_TRUE(writeFileBytes(dir.pathOf("plain.html"), "p"));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("sub/real.html"), "r"));
  ASSERT_EQ(::symlink("sub/real.html", dir.pathOf("link.html").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.pathOf("null.html").c_str()), 0);
  ASSERT_EQ(::symlink("gone.html", dir.pathOf("dangling.html").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.pathOf("pipe.html").c_str(), 0666), 0);
  const struct {
    const char* name;
    bool removed;
  } cases[] = {{"plain.html", true},    {"link.html", true},  {"null.html", false},
               {"dangling.html", false}, {"pipe.html", false}, {"sub", false}, {"missing.html", false}};
  for (const auto& c : cases) EXPECT_EQ(removeReplaceable(dir.pathOf(c.name)), c.removed) << c.name;
  EXPECT_EQ(everything(), (Names{"dangling.html", "link.html", "null.html", "pipe.html", "sub"}));
  EXPECT_TRUE(isLink("link.html"));
}

TEST_F(ReplacedPage, NamesOfOneDestinationAreToldAlike) {
  ASSERT_TRUE(writeFileBytes(dir.pathOf("page.html"), "p"));
  ASSERT_EQ(::link(dir.pathOf("page.html").c_str(), dir.pathOf("hard.html").c_str()), 0);
  ASSERT_EQ(::symlink("page.html", dir.pathOf("soft.html").c_str()), 0);
  ASSERT_EQ(::symlink("sub/new.html", dir.pathOf("dangling.html").c_str()), 0);
  ASSERT_TRUE(writeFileBytes(dir.pathOf("other.html"), "p"));
  const std::string d = dir.path();
  const struct {
    std::string first;
    std::string second;
    bool same;
  } cases[] = {
      {d + "/page.html", d + "/sub/../page.html", true},
      {d + "/page.html", d + "/hard.html", true},
      {d + "/soft.html", d + "/page.html", true},
      {d + "/page.html", d + "/other.html", false},
      {d + "/sub/x.html", d + "/sub/../sub/./x.html", true},  // neither exists yet
      {d + "/dangling.html", d + "/sub/new.html", true},
      {d + "/sub/x.html", d + "/sub/y.html", false},
      {d + "/page.html", d + "/sub/page.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameDestination(c.first, c.second), c.same) << c.first << " " << c.second;
}

TEST_F(ReplacedPage, AListingLeavesAFileOutByIdentity) {
  ASSERT_TRUE(writeFileBytes(dir.pathOf("page.html"), "old page"));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("a.txt"), "a"));
  ASSERT_EQ(::link(dir.pathOf("page.html").c_str(), dir.pathOf("copy.txt").c_str()), 0);
  ASSERT_EQ(::symlink("page.html", dir.pathOf("link.txt").c_str()), 0);
  FileIdentity page;
  ASSERT_TRUE(identityOf(dir.pathOf("page.html"), page));
  EXPECT_EQ(listDirectory(dir.pathOf("*"), ListFilter::Plain, nullptr, {}, {page}), (Names{"a.txt"}));
  EXPECT_EQ(listDirectory(dir.pathOf("copy.txt"), ListFilter::Plain, nullptr, {}, {page}), (Names{}));
  EXPECT_EQ(listDirectory(dir.pathOf("*"), ListFilter::Plain),
            (Names{"a.txt", "copy.txt", "link.txt", "page.html"}));
}

}  // namespace
}  // namespace quorrin
