// The file-system backend when the system misbehaves: every call
// interrupted, transfers cut short, an error in the middle of a file, a
// refused open, a full disk at the page's last write or at its close. The
// backend's calls go to a stand-in that passes them on to the system but for
// the fault a case asks for; the page and the console must then be exactly
// what the case allows.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "files/listing.h"
#include "files/posix_calls.h"
#include "page/page_writer.h"
#include "selection/file_selection.h"
#include "support/console_in_temp_dir.h"
#include "support/directory_entries_posix.h"
#include "support/page_as_run.h"
#include "support/page_check.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::ScreenTerminal;

// What a case does to the calls. `target` names the file whose descriptor
// the fault is for: an input's name, or "page" for the page being written.
struct Fault {
  const char* name;
  bool interruptAll = false;      // every open, read and write first fails with EINTR
  std::size_t maxTransfer = 0;    // reads and writes move at most this many bytes
  const char* target = nullptr;   // where `error` strikes
  const char* call = nullptr;     // "open", "readv", "write" or "close"
  int atCall = 1;                 // from the target's n-th such call on
  int error = 0;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

// The stand-in's state; the reading threads call in too, hence the lock.
struct StandIn {
  std::mutex mutex;
  Fault fault;
  std::map<int, std::string> names;  // descriptor to what it was opened as
  std::map<std::string, int> counts;
  std::map<std::string, bool> interrupted;
} standIn;

std::string nameOf(int fd) {
  const auto found = standIn.names.find(fd);
  return found == standIn.names.end() ? std::string() : found->second;
}

// True when the call `call` on `target` is the one that must fail; counts it.
bool strikes(const char* call, const std::string& target) {
  const Fault& f = standIn.fault;
  if (f.call == nullptr || target != f.target || std::string(call) != f.call) return false;
  return ++standIn.counts[std::string(call) + target] >= f.atCall;
}

// An interruptible call fails once with EINTR before each attempt that is let through.
bool interrupts(const char* call, const std::string& target) {
  if (!standIn.fault.interruptAll) return false;
  bool& last = standIn.interrupted[std::string(call) + target];
  last = !last;
  return last;
}

int openStandIn(const char* path, int flags, mode_t mode) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  // The page is the one file opened for writing.
  const bool page = (flags & O_ACCMODE) != O_RDONLY;
  std::string base = path;
  if (const std::size_t slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
  const std::string target = page ? "page" : base;
  if (interrupts("open", target)) {
    errno = EINTR;
    return -1;
  }
  if (strikes("open", target)) {
    errno = standIn.fault.error;
    return -1;
  }
  const int fd = systemPosixCalls().open(path, flags, mode);
  if (fd >= 0) standIn.names[fd] = target;
  return fd;
}

// The fault, if any, that a read ("readv") or a write ("write") on `fd` meets
// now: true with errno set when it fails. Under the stand-in's lock.
bool faults(const char* call, int fd) {
  const std::string target = nameOf(fd);
  if (interrupts(call, target)) {
    errno = EINTR;
    return true;
  }
  if (strikes(call, target)) {
    errno = standIn.fault.error;
    return true;
  }
  return false;
}

// Only the first part, and no more than the cap of it, where there is one.
int shortenedParts(const iovec*& parts, int count, iovec& shortened) {
  if (standIn.fault.maxTransfer == 0) return count;
  shortened = parts[0];
  shortened.iov_len = std::min(shortened.iov_len, standIn.fault.maxTransfer);
  parts = &shortened;
  return 1;
}

size_t cappedCount(size_t count) {
  return standIn.fault.maxTransfer != 0 ? std::min(count, standIn.fault.maxTransfer) : count;
}

// Reads and writes at an offset count as the reads and writes they stand for.
ssize_t readvStandIn(int fd, const iovec* parts, int count) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  if (faults("readv", fd)) return -1;
  iovec shortened{};
  count = shortenedParts(parts, count, shortened);
  return systemPosixCalls().readv(fd, parts, count);
}

ssize_t preadvStandIn(int fd, const iovec* parts, int count, off_t offset) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  if (faults("readv", fd)) return -1;
  iovec shortened{};
  count = shortenedParts(parts, count, shortened);
  return systemPosixCalls().preadv(fd, parts, count, offset);
}

ssize_t writeStandIn(int fd, const void* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  if (faults("write", fd)) return -1;
  return systemPosixCalls().write(fd, bytes, cappedCount(count));
}

ssize_t pwriteStandIn(int fd, const void* bytes, size_t count, off_t offset) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  if (faults("write", fd)) return -1;
  return systemPosixCalls().pwrite(fd, bytes, cappedCount(count), offset);
}

int closeStandIn(int fd) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  const std::string target = nameOf(fd);
  standIn.names.erase(fd);
  const int result = systemPosixCalls().close(fd);
  if (strikes("close", target)) {
    errno = standIn.fault.error;  // the descriptor is gone all the same
    return -1;
  }
  return result;
}

// Puts the stand-in in for the system for as long as it lives.
class StandInCalls {
 public:
  explicit StandInCalls(const Fault& fault) {
    std::lock_guard<std::mutex> lock(standIn.mutex);
    standIn.fault = fault;
    standIn.names.clear();
    standIn.counts.clear();
    standIn.interrupted.clear();
    PosixCalls& calls = posixCalls();
    calls.open = openStandIn;
    calls.readv = readvStandIn;
    calls.write = writeStandIn;
    calls.preadv = preadvStandIn;
    calls.pwrite = pwriteStandIn;
    calls.close = closeStandIn;
  }
  ~StandInCalls() { posixCalls() = systemPosixCalls(); }
  StandInCalls(const StandInCalls&) = delete;
  StandInCalls& operator=(const StandInCalls&) = delete;
};

// Inputs: one small, one of several pieces (read ahead on the second thread),
// one of a single piece.
const std::map<std::string, std::string>& inputs() {
  static const std::map<std::string, std::string> files{
      {"a.txt", "first"},
      {"b.txt", testing::noise(11, (5 << 19) + 7)},
      {"c.txt", testing::noise(12, 100'000)},
  };
  return files;
}

class SystemCalls : public testing::ConsoleInTempDir<::testing::TestWithParam<Fault>> {
 protected:
  void SetUp() override {
    ConsoleInTempDir::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& [name, bytes] : inputs()) ASSERT_TRUE(testing::writeFileBytes(name, bytes));
  }

  // The page when every file but those in `left` is embedded, by a run
  // without faults.
  std::string pageWithout(const std::vector<std::string>& left) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : inputs())
      if (std::find(left.begin(), left.end(), name) == left.end()) names.push_back(name);
    EXPECT_EQ(testing::writePageAsRun("reference.html", names, 0), PageStatus::Written);
    const std::string page = testing::readFileBytes("reference.html");
    ::unlink("reference.html");
    return page;
  }

  std::vector<std::string> entries() const { return testing::directoryEntries("."); }
};

TEST_P(SystemCalls, GiveThePageOrTheReasonAndNothingHalf) {
  const Fault& fault = GetParam();
  const std::vector<std::string> names{"a.txt", "b.txt", "c.txt"};
  const bool inputFails = fault.target != nullptr && std::string(fault.target) != "page";
  const bool pageFails = fault.target != nullptr && std::string(fault.target) == "page";
  const std::string expected = pageWithout(inputFails ? std::vector<std::string>{fault.target}
                                                      : std::vector<std::string>{});
  ScreenTerminal runScreen{0, 0};
  useTerminal(runScreen);

  PageStatus status;
  std::string reason;
  {
    StandInCalls calls(fault);
    status = testing::writePageAsRun("page.html", names, 0, &reason);
  }
  if (pageFails) {
    EXPECT_NE(status, PageStatus::Written) << fault.name;
    EXPECT_EQ(reason, std::strerror(fault.error)) << fault.name;
    // Neither the page nor a temporary of it is left.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << fault.name;
    return;
  }
  ASSERT_EQ(status, PageStatus::Written) << fault.name << ": " << reason;
  EXPECT_TRUE(testing::readFileBytes("page.html") == expected) << fault.name << ": the page differs";
  std::string report;
  for (const std::string& name : names) {
    if (!report.empty()) report += "\n";
    report += (inputFails && name == fault.target ? "Unable to process " : "Processed ") + name;
  }
  EXPECT_EQ(runScreen.screenText(), report) << fault.name;
}

INSTANTIATE_TEST_SUITE_P(
    , SystemCalls,
    ::testing::Values(Fault{"EveryCallInterrupted", true},
                      Fault{"ShortReadsAndWrites", false, 4093},
                      Fault{"InterruptedAndShort", true, 1021},
                      Fault{"ReadErrorMidwayThroughAPieceReadAhead", false, 0, "b.txt", "readv", 3, EIO},
                      Fault{"ReadErrorMidwayThroughOnePiece", false, 4096, "c.txt", "readv", 5, EIO},
                      Fault{"InputRefused", false, 0, "b.txt", "open", 1, EACCES},
                      Fault{"PageRefused", false, 0, "page", "open", 1, EACCES},
                      Fault{"DiskFullMidway", false, 0, "page", "write", 3, ENOSPC},
                      Fault{"DiskFullAtTheClose", false, 0, "page", "close", 1, ENOSPC},
                      Fault{"IoErrorAtTheClose", false, 0, "page", "close", 1, EIO}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A page written into a pipe cannot be cut back: a line is held until it
// ends, up to a bound of a few MiB, and streamed past it. A file failing
// within the bound is left out as anywhere else; one failing after its line
// began to go out ends the page, which can no longer be whole.
TEST(SystemCallsPipePage, AFileFailingMidwayIsLeftOutOrEndsThePage) {
  struct Case {
    const char* name;
    int failAtRead;  // the big file's n-th read fails; 0 for none
    PageStatus status;
    const char* console;
  };
  const Case cases[] = {
      {"NoFault", 0, PageStatus::Written, "Processed a.txt\nProcessed big.txt\nProcessed c.txt"},
      {"WithinTheHold", 3, PageStatus::Written, "Processed a.txt\nUnable to process big.txt\nProcessed c.txt"},
      {"PastTheHold", 20, PageStatus::WriteFailed, "Processed a.txt\nUnable to process big.txt"},
  };
  ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  const std::string big = testing::noise(21, 9 << 20);  // a line of 12 MiB in Base64
  ASSERT_TRUE(testing::writeFileBytes("a.txt", "first"));
  ASSERT_TRUE(testing::writeFileBytes("big.txt", big));
  ASSERT_TRUE(testing::writeFileBytes("c.txt", "third"));
  const std::vector<std::string> names{"a.txt", "big.txt", "c.txt"};
  ScreenTerminal quiet{0, 0};
  useTerminal(quiet);
  ASSERT_EQ(testing::writePageAsRun("whole.html", names, 0), PageStatus::Written);
  const std::string whole = testing::readFileBytes("whole.html");
  for (const Case& c : cases) {
    std::vector<std::string> kept;
    for (const std::string& name : names)
      if (c.failAtRead == 0 || name != "big.txt") kept.push_back(name);
    useTerminal(quiet);
    ASSERT_EQ(testing::writePageAsRun("reference.html", kept, 0), PageStatus::Written);
    const std::string expected = testing::readFileBytes("reference.html");

    ASSERT_EQ(::mkfifo("pipe.html", 0644), 0);
    std::string received;
    std::thread reader([&received] {
      const int fd = ::open("pipe.html", O_RDONLY);
      if (fd < 0) return;
      char buffer[1 << 16];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
      ::close(fd);
    });
    ScreenTerminal screen{0, 0};
    useTerminal(screen);
    std::string reason;
    PageStatus status;
    {
      const bool faulty = c.failAtRead != 0;
      StandInCalls calls(Fault{c.name, false, 0, faulty ? "big.txt" : nullptr, faulty ? "readv" : nullptr,
                               c.failAtRead, EIO});
      status = testing::writePageAsRun("pipe.html", names, 0, &reason);
    }
    reader.join();
    ::unlink("pipe.html");
    EXPECT_EQ(status, c.status) << c.name << ": " << reason;
    EXPECT_EQ(screen.screenText(), c.console) << c.name;
    if (c.status == PageStatus::Written) {
      EXPECT_TRUE(received == expected) << c.name << ": the page differs";
    } else {
      EXPECT_EQ(reason, "Input/output error") << c.name;
      // What went out is the page as far as it got, past the bound.
      EXPECT_GT(received.size(), std::size_t{8} << 20) << c.name;
      EXPECT_LT(received.size(), whole.size()) << c.name;
      EXPECT_EQ(whole.compare(0, received.size(), received), 0) << c.name;
    }
  }
}

// A directory that cannot be opened, or whose reading fails midway, lists
// nothing rather than a part, and says why; one that lists says nothing. A
// big one fails so while other threads are stat'ing the names read so far,
// or once every name was read and stat'ed.
struct ListingFault {
  const char* name;
  bool opendirFails;
  int readdirFailsAt;  // reads fail from the n-th on; 0 never
  int error;
  int files;
};

void PrintTo(const ListingFault& fault, std::ostream* out) { *out << fault.name; }

class SystemCallsListing : public ::testing::TestWithParam<ListingFault> {};

TEST_P(SystemCallsListing, ADirectoryThatCannotBeListedListsNothingAndSaysWhy) {
  const ListingFault& fault = GetParam();
  ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  for (int i = 0; i < fault.files; ++i)
    ASSERT_TRUE(testing::writeFileBytes(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".txt", "x"));
  // The system's calls come back however the case ends.
  struct Restore {
    ~Restore() { posixCalls() = systemPosixCalls(); }
  } restore;
  const ListingSpread spread{0, 4};
  std::string failure = "stale";
  ASSERT_EQ(listDirectory("*", ListFilter::Plain, &failure, spread).size(), static_cast<std::size_t>(fault.files));
  EXPECT_EQ(failure, "");
  static ListingFault active;
  static int calls = 0;
  active = fault;
  calls = 0;
  posixCalls().opendir = [](const char* path) -> DIR* {
    if (active.opendirFails) {
      errno = active.error;
      return nullptr;
    }
    return systemPosixCalls().opendir(path);
  };
  posixCalls().readdir = [](DIR* d) -> dirent* {
    if (active.readdirFailsAt > 0 && ++calls >= active.readdirFailsAt) {
      errno = active.error;
      return nullptr;
    }
    return systemPosixCalls().readdir(d);
  };
  const std::vector<std::string> listed = listDirectory("*", ListFilter::Plain, &failure, spread).strings();
  std::string selectionFailure;
  const std::vector<std::string> selected = collectMatchingFiles("*", &selectionFailure, spread.threads).strings();
  posixCalls() = systemPosixCalls();
  EXPECT_TRUE(listed.empty()) << listed.size() << " names of a listing that failed";
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(failure, std::strerror(fault.error));
  EXPECT_EQ(selectionFailure, std::strerror(fault.error));
  // An exact name needs no listing of the directory.
  EXPECT_EQ(listDirectory("a0.txt", ListFilter::Plain, &failure).size(), 1u);
  EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(, SystemCallsListing,
                         ::testing::Values(ListingFault{"NoPermission", true, 0, EACCES, 3},
                                           ListingFault{"IoErrorAtTheOpen", true, 0, EIO, 3},
                                           ListingFault{"IoErrorMidway", false, 3, EIO, 3},
                                           ListingFault{"IoErrorAtTheFirstEntry", false, 1, EIO, 3},
                                           // Past the blocks that other threads stat.
                                           ListingFault{"IoErrorMidwayThroughABigDirectory", false, 2500, EIO, 3000},
                                           // ".", ".." and every name read: only the end is missing.
                                           ListingFault{"IoErrorInPlaceOfTheEnd", false, 3003, EOVERFLOW, 3000}),
                         [](const ::testing::TestParamInfo<ListingFault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quorrin
