// The POSIX backend's own cases: FIFOs, symbolic links, dot names, case-
// sensitive names, names that are no UTF-8, the page named only when whole
// with the permissions of a new file, the system's reasons, and the faults
// only a POSIX system stages cheaply (/dev/full, /sys, the file-size limit).

#include "files/input_file.h"
#include "files/listing.h"
#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/listing_order.h"
#include "files/posix_calls.h"
#include "support/directory_entries_posix.h"
#include "support/open_without_unnamed_posix.h"
#include "support/read_whole_file.h"
#include "support/temp_dir.h"
#include "system/byte_buffer.h"

namespace quorrin {
namespace {

using testing::entryExists;
using testing::readFileBytes;
using testing::ScopedTempDir;
using testing::writeFileBytes;
using Names = std::vector<std::string>;

// A directory holding one entry of every kind the POSIX listing tells apart.
class FileSystemPosixListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    ASSERT_TRUE(writeFileBytes(at("plain.txt"), "p"));
    ASSERT_TRUE(writeFileBytes(at("locked.txt"), "r"));
    ASSERT_EQ(::chmod(at("locked.txt").c_str(), 0444), 0);
    ASSERT_TRUE(writeFileBytes(at("owner-only.txt"), "w"));
    ASSERT_EQ(::chmod(at("owner-only.txt").c_str(), 0600), 0);
    ASSERT_TRUE(writeFileBytes(at(".hidden"), "h"));
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0666), 0);
    ASSERT_EQ(::mkdir(at("folder").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("missing-target", at("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", at("link-to-plain").c_str()), 0);
    ASSERT_EQ(::symlink("locked.txt", at("link-to-locked").c_str()), 0);
    ASSERT_EQ(::symlink("folder", at("link-to-folder").c_str()), 0);
  }

  std::string at(const std::string& name) const { return dir.pathOf(name); }
  Names list(const std::string& pattern, ListFilter filter) const { return listDirectory(at(pattern), filter).strings(); }

  ScopedTempDir dir;
};

TEST_F(FileSystemPosixListing, YieldsOrdinaryFilesAndLinksToThem) {
  EXPECT_EQ(list("*", ListFilter::Plain), (Names{"link-to-plain", "owner-only.txt", "plain.txt"}));
}

TEST_F(FileSystemPosixListing, ReadOnlyFilesOnlyWhenAllowed) {
  EXPECT_EQ(list("*", ListFilter::ReadOnlyAllowed),
            (Names{"link-to-locked", "link-to-plain", "locked.txt", "owner-only.txt", "plain.txt"}));
}

TEST_F(FileSystemPosixListing, ExactNameYieldsThatEntryUnderItsFilter) {
  struct Case {
    const char* name;
    bool plain;
    bool readOnlyAllowed;
  };
  const Case cases[] = {
      {"link-to-plain", true, true}, {"link-to-locked", false, true}, {".hidden", false, false},
      {"pipe", false, false},        {"dangling", false, false},      {"link-to-folder", false, false},
  };
  for (const Case& c : cases) {
    const Names expected{c.name};
    EXPECT_EQ(list(c.name, ListFilter::Plain), c.plain ? expected : Names{}) << c.name;
    EXPECT_EQ(list(c.name, ListFilter::ReadOnlyAllowed), c.readOnlyAllowed ? expected : Names{}) << c.name;
  }
}

TEST_F(FileSystemPosixListing, NamesAreCaseSensitive) {
  EXPECT_EQ(list("*-to-*", ListFilter::ReadOnlyAllowed), (Names{"link-to-locked", "link-to-plain"}));
  // Spelled as the file system stores it: POSIX names are case-sensitive.
  EXPECT_EQ(list("PLAIN.TXT", ListFilter::Plain), Names{});
}

TEST(FileSystemPosix, SortsNamesThatDifferInCaseOrAreNoUtf8) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  for (const char* name : {"b", "B", "a2", "A1", "_x", "Zeta", "alpha", "ALPHA", "Alpha", "\xE4"})
    ASSERT_TRUE(writeFileBytes(dir.pathOf(name), "x"));
  EXPECT_EQ(listDirectory(dir.path() + "/*", ListFilter::Plain),
            (Names{"_x", "A1", "a2", "ALPHA", "Alpha", "alpha", "B", "b", "Zeta", "\xE4"}));
}

// A stat that counts the names it is asked about, and the stats made on
// threads other than the test's own. The test's thread waits in its first
// stat until another thread has made one (or a few seconds passed), so a
// spread listing shows its helpers however the threads are scheduled.
struct StatRecord {
  std::mutex mutex;
  std::condition_variable helped;
  std::map<std::string, int> asked;
  int fromHelpers = 0;
  std::thread::id caller;
  bool waitForHelper = false;
} statRecord;

int recordingStat(const char* path, struct stat* info) {
  {
    std::unique_lock<std::mutex> lock(statRecord.mutex);
    const std::string name(path);
    ++statRecord.asked[name.substr(name.rfind('/') + 1)];
    if (std::this_thread::get_id() != statRecord.caller) {
      ++statRecord.fromHelpers;
      statRecord.helped.notify_all();
    } else if (statRecord.waitForHelper) {
      statRecord.waitForHelper = false;
      statRecord.helped.wait_for(lock, std::chrono::seconds(5), [] { return statRecord.fromHelpers > 0; });
    }
  }
  return systemPosixCalls().stat(path, info);
}

// Puts the recording stat in for as long as it lives.
class SpreadAndRecord {
 public:
  explicit SpreadAndRecord(bool waitForHelper) {
    std::lock_guard<std::mutex> lock(statRecord.mutex);
    statRecord.asked.clear();
    statRecord.fromHelpers = 0;
    statRecord.caller = std::this_thread::get_id();
    statRecord.waitForHelper = waitForHelper;
    posixCalls().stat = recordingStat;
  }
  ~SpreadAndRecord() { posixCalls() = systemPosixCalls(); }
  SpreadAndRecord(const SpreadAndRecord&) = delete;
  SpreadAndRecord& operator=(const SpreadAndRecord&) = delete;
};

// A directory large enough that its stats are spread over threads lists
// exactly what one thread lists, under both filters: every kind of entry in
// turn, each matching name stat'ed once, whichever thread took it.
TEST(FileSystemPosix, AListingSpreadOverThreadsYieldsWhatOneThreadYields) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  constexpr int ENTRIES = 1500;
  ASSERT_GT(ENTRIES, static_cast<int>(ListingSpread{}.from)) << "the default spread must take this directory";
  ASSERT_TRUE(writeFileBytes(dir.pathOf("target.txt"), "t"));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("locked-target.txt"), "t"));
  ASSERT_EQ(::chmod(dir.pathOf("locked-target.txt").c_str(), 0444), 0);
  Names plain;
  Names readOnly;
  Names stated;  // every matching name without a dot
  for (int i = 0; i < ENTRIES; ++i) {
    const std::string n = std::to_string(i);
    std::string name;
    switch (i % 9) {
      case 0:
        name = "file" + n + ".bin";
        ASSERT_TRUE(writeFileBytes(dir.pathOf(name), n));
        plain.push_back(name);
        break;
      case 1:
        name = "Locked" + n + ".bin";
        ASSERT_TRUE(writeFileBytes(dir.pathOf(name), n));
        ASSERT_EQ(::chmod(dir.pathOf(name).c_str(), 0444), 0);
        readOnly.push_back(name);
        break;
      case 2:
        ASSERT_TRUE(writeFileBytes(dir.pathOf("." + n + ".bin"), n));  // hidden: never stat'ed
        continue;
      case 3:
        name = "folder" + n + ".bin";
        ASSERT_EQ(::mkdir(dir.pathOf(name).c_str(), 0777), 0);
        break;
      case 4:
        name = "PIPE" + n + ".bin";
        ASSERT_EQ(::mkfifo(dir.pathOf(name).c_str(), 0666), 0);
        break;
      case 5:
        name = "dangling" + n + ".bin";
        ASSERT_EQ(::symlink("missing", dir.pathOf(name).c_str()), 0);
        break;
      case 6:
        name = "Link" + n + ".bin";
        ASSERT_EQ(::symlink("target.txt", dir.pathOf(name).c_str()), 0);
        plain.push_back(name);
        break;
      case 7:
        name = "link-locked" + n + ".bin";
        ASSERT_EQ(::symlink("locked-target.txt", dir.pathOf(name).c_str()), 0);
        readOnly.push_back(name);
        break;
      case 8:
        ASSERT_TRUE(writeFileBytes(dir.pathOf("other" + n + ".txt"), n));  // outside the mask
        continue;
    }
    stated.push_back(name);
  }
  Names allowed = plain;
  allowed.insert(allowed.end(), readOnly.begin(), readOnly.end());
  sortListing(plain);
  sortListing(allowed);
  std::sort(stated.begin(), stated.end());

  struct Case {
    const char* name;
    ListingSpread spread;
    bool helped;  // must have stats on threads other than the caller
  };
  const Case cases[] = {
      {"one thread", {std::numeric_limits<std::size_t>::max(), 1}, false},
      {"the default: one thread", ListingSpread{}, false},
      {"the default threshold, eight threads", {ListingSpread{}.from, 8}, true},
      {"two threads", {0, 2}, true},
      {"three threads", {0, 3}, true},
      {"threads from the middle of the reading", {600, 4}, true},
      {"as many threads as may be", {0, 64}, true},
  };
  for (const Case& c : cases) {
    for (const ListFilter filter : {ListFilter::Plain, ListFilter::ReadOnlyAllowed}) {
      const SpreadAndRecord spread(c.helped);
      EXPECT_EQ(listDirectory(dir.path() + "/*.bin", filter, nullptr, c.spread), filter == ListFilter::Plain ? plain : allowed)
          << c.name;
      std::lock_guard<std::mutex> lock(statRecord.mutex);
      Names asked;
      for (const auto& [name, times] : statRecord.asked) {
        asked.push_back(name);
        EXPECT_EQ(times, 1) << c.name << ": " << name;
      }
      EXPECT_EQ(asked, stated) << c.name;
      if (c.helped) {
        EXPECT_GT(statRecord.fromHelpers, 0) << c.name;
      } else if (c.spread.threads == 1) {
        EXPECT_EQ(statRecord.fromHelpers, 0) << c.name;
      }
    }
  }
}

// Names enough to fill more than one run of the listing's pages for blocks
// (8,192 names) and for name bytes (256 KiB), which go back to the system as
// the names are taken: every name comes back whole and in order.
TEST(FileSystemPosix, ManyLongNamesComeBackWholeAcrossTheListingsPages) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  Names expected;
  std::uint64_t bytes = 0;
  for (int i = 0; i < 9000; ++i) {
    std::string name = (i % 2 != 0 ? "N" : "n") + std::to_string(i * 7919 % 9000) + std::string(100 + i % 50, 'x');
    ASSERT_TRUE(writeFileBytes(dir.pathOf(name), std::string(static_cast<std::size_t>(i % 3), 'b')));
    bytes += static_cast<std::uint64_t>(i % 3);
    expected.push_back(std::move(name));
  }
  sortListing(expected);
  for (const unsigned threads : {1u, 4u}) {
    const NameList listed = listDirectory(dir.path() + "/*", ListFilter::Plain, nullptr, ListingSpread{0, threads});
    EXPECT_EQ(listed, expected) << threads << " threads";
    EXPECT_EQ(listed.fileBytes(), bytes) << threads << " threads";
  }
}

// With many names the stats start while the directory is still being read:
// a reading that waits, late on, for a stat on another thread gets one, and
// the listing is whole.
TEST(FileSystemPosix, StatsStartWhileTheDirectoryIsStillRead) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  constexpr int FILES = 2000;
  Names expected;
  for (int i = 0; i < FILES; ++i) {
    expected.push_back("f" + std::to_string(i) + ".bin");
    ASSERT_TRUE(writeFileBytes(dir.pathOf(expected.back()), "x"));
  }
  sortListing(expected);
  const SpreadAndRecord spread(false);
  static int reads;
  static int helperStatsBeforeTheEnd;
  reads = 0;
  helperStatsBeforeTheEnd = -1;
  posixCalls().readdir = [](DIR* d) -> dirent* {
    if (++reads == FILES - 100) {
      std::unique_lock<std::mutex> lock(statRecord.mutex);
      statRecord.helped.wait_for(lock, std::chrono::seconds(5), [] { return statRecord.fromHelpers > 0; });
      helperStatsBeforeTheEnd = statRecord.fromHelpers;
    }
    return systemPosixCalls().readdir(d);
  };
  EXPECT_EQ(listDirectory(dir.path() + "/*.bin", ListFilter::Plain, nullptr, {1024, 4}), expected);
  EXPECT_GT(helperStatsBeforeTheEnd, 0);
}

TEST(FileSystemPosix, TellsHiddenFilesThatAPageWouldEmpty) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  ASSERT_TRUE(writeFileBytes(dir.pathOf(".page.html"), "old"));
  ASSERT_EQ(::mkdir(dir.pathOf(".folder").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("nowhere", dir.pathOf(".link").c_str()), 0);
  ASSERT_TRUE(writeFileBytes(dir.pathOf("page.html"), "old"));
  EXPECT_TRUE(isHiddenFile(dir.pathOf(".page.html")));
  EXPECT_TRUE(isHiddenFile(dir.pathOf(".link")));
  EXPECT_FALSE(isHiddenFile(dir.pathOf(".folder")));
  EXPECT_FALSE(isHiddenFile(dir.pathOf(".absent")));
  EXPECT_FALSE(isHiddenFile(dir.pathOf("page.html")));
}

class ReadWholeFilePosix : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  ScopedTempDir dir;
  ByteBuffer buffer;
};

TEST_F(ReadWholeFilePosix, RefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkfifo(dir.pathOf("pipe").c_str(), 0666), 0);  // must not block the open
  ASSERT_EQ(::symlink("gone", dir.pathOf("dangling").c_str()), 0);
  for (const char* name : {"pipe", "dangling"}) {
    EXPECT_EQ(readWholeFile(dir.pathOf(name), buffer, UINT64_MAX), ReadStatus::CannotOpen) << name;
    EXPECT_TRUE(buffer.empty()) << name;
  }
}

TEST_F(ReadWholeFilePosix, RefusesFourGibibytesAndMore) {
  // Sparse: the size is there without the disk space.
  const std::string path = dir.pathOf("huge");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{1} << 32)) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "this file system holds no 4 GiB file";
  EXPECT_EQ(readWholeFile(path, buffer, UINT64_MAX), ReadStatus::TooLarge);
  EXPECT_EQ(buffer.capacity(), 0u);  // refused before any memory was taken
}

TEST_F(ReadWholeFilePosix, FileEndingBeforeItsLengthFails) {
  // Files under /sys claim a page of length and deliver a few bytes.
  const char* candidates[] = {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"};
  for (const char* path : candidates) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) continue;
    const std::string real = readFileBytes(path);
    if (real.empty() || static_cast<off_t>(real.size()) >= info.st_size) continue;
    EXPECT_EQ(readWholeFile(path, buffer, UINT64_MAX), ReadStatus::ReadFailed);
    EXPECT_TRUE(buffer.empty());  // nothing padded
    return;
  }
  GTEST_SKIP() << "no file here reports more bytes than it holds";
}

TEST_F(ReadWholeFilePosix, UnreadableFileCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ASSERT_TRUE(writeFileBytes(dir.pathOf("secret"), "s"));
  ASSERT_EQ(::chmod(dir.pathOf("secret").c_str(), 0), 0);
  EXPECT_EQ(readWholeFile(dir.pathOf("secret"), buffer, UINT64_MAX), ReadStatus::CannotOpen);
}

class OutputFilePosix : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  ScopedTempDir dir;
};

TEST_F(OutputFilePosix, AFullDeviceFailsAndStaysFailed) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string path = dir.pathOf("page.html");
  ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
  OutputFile file;
  ASSERT_TRUE(file.create(path));
  EXPECT_FALSE(file.write("<html>"));
  EXPECT_TRUE(file.failed());
  EXPECT_FALSE(file.write(""));  // the failure sticks
  EXPECT_FALSE(file.close());
  file.discard();
  // Nothing of a page is there to remove; the user's link stays.
  EXPECT_TRUE(entryExists(path));
  EXPECT_EQ(::access("/dev/full", W_OK), 0);
}


TEST_F(OutputFilePosix, ANewPageHasItsNameOnlyWhenClosed) {
  const std::string path = dir.pathOf("page.html");
  OutputFile file;
  ASSERT_TRUE(file.create(path));
  ASSERT_TRUE(file.write("<html>\r\n"));
  EXPECT_FALSE(entryExists(path));
  // Whatever it is written under until then, a listing never shows it.
  for (const std::string& name : testing::directoryEntries(dir.path())) EXPECT_EQ(name.front(), '.') << name;
  ASSERT_TRUE(file.close());
  EXPECT_EQ(readFileBytes(path), "<html>\r\n");
  EXPECT_EQ(testing::directoryEntries(dir.path()), std::vector<std::string>{"page.html"});
}

// Space set aside ahead never shows: the page named is what was written,
// around a cut-back too, and an old page stays as it was until the new one
// takes its place.
TEST_F(OutputFilePosix, SpaceSetAsideAheadIsCutToTheWrites) {
  struct Case {
    const char* name;
    bool existing;
    bool takeBack;
  };
  const Case cases[] = {{"new.html", false, false}, {"cut.html", false, true}, {"old.html", true, false}};
  for (const Case& c : cases) {
    const std::string path = dir.pathOf(c.name);
    if (c.existing) {
      ASSERT_TRUE(writeFileBytes(path, "old"));
    }
    OutputFile file;
    ASSERT_TRUE(file.create(path)) << c.name;
    file.reserve(3 << 20);
    ASSERT_TRUE(file.write(std::string(100'000, 'a'))) << c.name;
    if (c.existing) {
      EXPECT_EQ(readFileBytes(path), "old") << c.name;
    }
    if (c.takeBack) {
      ASSERT_TRUE(file.takeBack(50'000)) << c.name;
      file.reserve(2 << 20);
      ASSERT_TRUE(file.write("tail")) << c.name;
    }
    ASSERT_TRUE(file.close()) << c.name << ": " << file.failureReason();
    const std::string expected = c.takeBack ? std::string(50'000, 'a') + "tail" : std::string(100'000, 'a');
    EXPECT_TRUE(readFileBytes(path) == expected) << c.name;
  }
}

TEST_F(OutputFilePosix, ANewPageGetsThePermissionsOfAnOrdinaryNewFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    const std::string path = dir.pathOf("page" + std::to_string(mask) + ".html");
    const mode_t saved = ::umask(mask);
    OutputFile file;
    const bool made = file.create(path) && file.write("x") && file.close();
    ::umask(saved);
    ASSERT_TRUE(made) << mask;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
}

TEST_F(OutputFilePosix, DiscardLeavesNothingBehind) {
  const std::string path = dir.pathOf("page.html");
  OutputFile file;
  ASSERT_TRUE(file.create(path));
  ASSERT_TRUE(file.write("half a page"));
  file.discard();
  EXPECT_FALSE(file.close());
  EXPECT_EQ(testing::directoryEntries(dir.path()), std::vector<std::string>{});
}

// A file put in the page's place while the page was written is not the page:
// it is neither replaced nor removed.
TEST_F(OutputFilePosix, ANameTakenMeanwhileIsNeitherReplacedNorRemoved) {
  const std::string path = dir.pathOf("page.html");
  OutputFile file;
  ASSERT_TRUE(file.create(path));
  ASSERT_TRUE(file.write("the page"));
  ASSERT_TRUE(writeFileBytes(path, "someone else's"));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(file.failureReason(), "File exists");
  file.discard();
  EXPECT_EQ(readFileBytes(path), "someone else's");
  EXPECT_EQ(testing::directoryEntries(dir.path()), std::vector<std::string>{"page.html"});
}

// Refuses unnamed files, as some file systems do, for as long as it lives.
class NoUnnamedFiles {
 public:
  explicit NoUnnamedFiles(bool active) : active_(active) {
    if (active_) posixCalls().open = testing::openWithoutUnnamed;
  }
  ~NoUnnamedFiles() {
    if (active_) posixCalls() = systemPosixCalls();
  }
  NoUnnamedFiles(const NoUnnamedFiles&) = delete;
  NoUnnamedFiles& operator=(const NoUnnamedFiles&) = delete;

 private:
  bool active_;
};

struct DanglingCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // name, where it points ("@" for the directory)
  const char* page;                                         // where the page must appear
};

// A page name that is a dangling link: the page is made whole where the
// chain of links ends, under no name there until then (nor beside the link),
// and the links stay links. Discarded, it leaves the target absent.
TEST_F(OutputFilePosix, ADanglingLinkGetsThePageWholeWhereItPoints) {
  const DanglingCase cases[] = {
      {"SameDirectory", {{"page.html", "real.html"}}, "real.html"},
      {"IntoASubdirectory", {{"page.html", "sub/real.html"}}, "sub/real.html"},
      {"ThroughAnotherLink", {{"page.html", "mid.html"}, {"mid.html", "sub/real.html"}}, "sub/real.html"},
      {"Absolute", {{"page.html", "@/sub/real.html"}}, "sub/real.html"},
      {"OutOfASubdirectory", {{"sub/page.html", "../real.html"}}, "real.html"},
  };
  for (const bool refused : {false, true}) {
    for (const DanglingCase& c : cases) {
      const std::string what = std::string(c.name) + (refused ? ", unnamed files refused" : "");
      ScopedTempDir work;
      ASSERT_TRUE(work.valid());
      ASSERT_EQ(::mkdir(work.pathOf("sub").c_str(), 0777), 0);
      for (const auto& [name, points] : c.links) {
        std::string target = points;
        if (target.front() == '@') target = work.path() + target.substr(1);
        ASSERT_EQ(::symlink(target.c_str(), work.pathOf(name).c_str()), 0) << what;
      }
      const std::string link = work.pathOf(c.links.front().first);
      const std::string page = work.pathOf(c.page);
      const auto everything = [&] {
        std::vector<std::string> names = testing::directoryEntries(work.path());
        for (const std::string& name : testing::directoryEntries(work.pathOf("sub"))) names.push_back("sub/" + name);
        std::sort(names.begin(), names.end());
        return names;
      };
      const std::vector<std::string> before = everything();
      for (const bool whole : {false, true}) {
        NoUnnamedFiles noUnnamed(refused);
        OutputFile file;
        ASSERT_TRUE(file.create(link)) << what << ": " << file.failureReason();
        ASSERT_TRUE(file.write("the page")) << what;
        EXPECT_FALSE(entryExists(page)) << what;
        // Nothing new but a hidden temporary, and that only beside the target.
        for (const std::string& name : everything()) {
          if (std::find(before.begin(), before.end(), name) != before.end()) continue;
          const std::string bare = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
          EXPECT_TRUE(refused && bare.front() == '.' && name.rfind("sub/", 0) == (std::string(c.page).rfind("sub/", 0)))
              << what << ": " << name;
        }
        if (!whole) {
          file.discard();
          EXPECT_EQ(everything(), before) << what;
          continue;
        }
        ASSERT_TRUE(file.close()) << what << ": " << file.failureReason();
        EXPECT_EQ(readFileBytes(page), "the page") << what;
        EXPECT_EQ(readFileBytes(link), "the page") << what;  // the link leads to it
        struct stat info {};
        ASSERT_EQ(::lstat(link.c_str(), &info), 0) << what;
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << what;
        std::vector<std::string> after = before;
        after.push_back(c.page);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(everything(), after) << what;
      }
    }
  }
}

// A link whose target's directory is missing fails as writing through it did.
TEST_F(OutputFilePosix, ADanglingLinkIntoAMissingDirectoryFails) {
  const std::string link = dir.pathOf("page.html");
  ASSERT_EQ(::symlink("missing/real.html", link.c_str()), 0);
  OutputFile file;
  EXPECT_FALSE(file.create(link));
  EXPECT_EQ(file.failureReason(), "No such file or directory");
  EXPECT_EQ(testing::directoryEntries(dir.path()), std::vector<std::string>{"page.html"});
}

// A process id that no process has any more: a child that has ended and
// been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Hidden temporaries that a killed run left where unnamed files are refused:
// the next page of that name removes those of ended processes, and nothing
// else, not even what differs from them by one character.
TEST_F(OutputFilePosix, TemporariesOfEndedRunsOfThePageAreRemoved) {
  const std::string dead = std::to_string(endedProcess());
  const pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string alive = std::to_string(sleeper);
  const std::string longName(245, 'n');
  const std::vector<std::string> removed{
      ".page.html." + dead + "-1.tmp",
      ".page.html." + dead + "-12.tmp",
  };
  std::vector<std::string> kept{
      ".page.html." + alive + "-1.tmp",           // its process still runs
      ".page.html." + std::to_string(::getpid()) + "-3.tmp",  // this process
      ".other.html." + dead + "-1.tmp",           // another page's
      ".quorrin." + dead + "-1.tmp",              // a long name's, and this one is short
      ".page.html." + dead + "-1.tmp.bak",
      "page.html." + dead + "-1.tmp",
      ".page.html.0" + dead + "-1.tmp",
      ".page.html." + dead + "-.tmp",
      ".page.html." + dead + "-01.tmp",
      ".page.html.x-1.tmp",
      ".page.html.1-1.tmp",                        // no process of its own
      ".page.htm." + dead + "-1.tmp",
      "..page.html." + dead + "-1.tmp",
  };
  for (const std::string& name : removed) ASSERT_TRUE(writeFileBytes(dir.pathOf(name), "stale")) << name;
  for (const std::string& name : kept) ASSERT_TRUE(writeFileBytes(dir.pathOf(name), "keep")) << name;
  // Of the right name but no regular file.
  const std::string folder = ".page.html." + dead + "-2.tmp";
  const std::string link = ".page.html." + dead + "-3.tmp";
  ASSERT_EQ(::mkdir(dir.pathOf(folder).c_str(), 0777), 0);
  ASSERT_EQ(::symlink("page.html", dir.pathOf(link).c_str()), 0);
  kept.push_back(folder);
  kept.push_back(link);

  for (const bool refused : {false, true}) {
    NoUnnamedFiles noUnnamed(refused);
    OutputFile file;
    ASSERT_TRUE(file.create(dir.pathOf("page.html")));
    ASSERT_TRUE(file.write("the page") && file.close());
    ASSERT_EQ(::unlink(dir.pathOf("page.html").c_str()), 0);
    // Only where the page itself needs a hidden name is anything removed.
    std::vector<std::string> expected = kept;
    if (!refused) expected.insert(expected.end(), removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::directoryEntries(dir.path()), expected) << (refused ? "refused" : "unnamed");
  }
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);

  // A name too long for a tag beside it shares the short stem.
  ScopedTempDir other;
  ASSERT_TRUE(other.valid());
  ASSERT_TRUE(writeFileBytes(other.pathOf(".quorrin." + dead + "-1.tmp"), "stale"));
  NoUnnamedFiles noUnnamed(true);
  OutputFile file;
  ASSERT_TRUE(file.create(other.pathOf(longName)));
  ASSERT_TRUE(file.write("x") && file.close());
  EXPECT_EQ(testing::directoryEntries(other.path()), std::vector<std::string>{longName});
}

TEST_F(OutputFilePosix, FailuresCarryTheSystemsReason) {
  OutputFile missing;
  EXPECT_FALSE(missing.create(dir.pathOf("missing/page.html")));
  EXPECT_EQ(missing.failureReason(), "No such file or directory");
  OutputFile fine;
  ASSERT_TRUE(fine.create(dir.pathOf("page.html")));
  EXPECT_EQ(fine.failureReason(), "");
  if (::access("/dev/full", W_OK) == 0) {
    ASSERT_EQ(::symlink("/dev/full", dir.pathOf("full.html").c_str()), 0);
    OutputFile full;
    ASSERT_TRUE(full.create(dir.pathOf("full.html")));
    EXPECT_FALSE(full.write("x"));
    EXPECT_EQ(full.failureReason(), "No space left on device");
  }
}

TEST_F(OutputFilePosix, AWritePastTheFileSizeLimitFails) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const std::string path = dir.pathOf("page.html");
  OutputFile file;
  ASSERT_TRUE(file.create(path));  // from here on the limit cannot kill the process
  struct rlimit lowered = saved;
  lowered.rlim_cur = 4096;
  if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) GTEST_SKIP() << "the file-size limit cannot be lowered";
  const bool wrote = file.write(std::string(10'000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(file.close());
  file.discard();
  EXPECT_FALSE(entryExists(path));
}

}  // namespace
}  // namespace quorrin
