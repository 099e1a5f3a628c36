// The Windows file-system backend when the system misbehaves: transfers cut
// short, an error in the middle of a file, a refused open, a full disk
// midway, at the page's last write or at its close, a page that cannot be
// named. The backend's calls go to a stand-in that passes them on to the
// system but for the fault a case asks for; the page and the console must
// then be exactly what the case allows.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/windows_calls.h"
#include "page/page_writer.h"
#include "selection/file_selection.h"
#include "support/console_in_temp_dir.h"
#include "support/page_as_run.h"
#include "support/page_check.h"
#include "support/screen_terminal.h"
#include "support/system_words_windows.h"
#include "support/temp_dir.h"
#include "support/temp_dir_windows.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::ScreenTerminal;

// Strikes at the last such call of a run without faults.
constexpr int LAST_CALL = -1;

// What a case does to the calls. `target` names the file whose handle the
// fault is for: an input's name, or "page" for the page being written.
struct Fault {
  const char* name;
  DWORD maxTransfer = 0;         // reads and writes move at most this many bytes
  const char* target = nullptr;  // where `error` strikes
  const char* call = nullptr;    // "open", "read", "write", "close", "attributes" or "rename"
  int atCall = 1;                // from the target's n-th such call on, or LAST_CALL
  DWORD error = 0;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

// The stand-in's state; the reading thread calls in too, hence the lock.
struct StandIn {
  std::mutex mutex;
  Fault fault;
  std::map<HANDLE, std::string> names;  // handle to what it was opened as
  std::map<std::string, int> counts;
} standIn;

std::string nameOf(HANDLE handle) {
  const auto found = standIn.names.find(handle);
  return found == standIn.names.end() ? std::string() : found->second;
}

// True when the call `call` on `target` is the one that must fail; counts it.
bool strikes(const char* call, const std::string& target) {
  const Fault& f = standIn.fault;
  const int count = ++standIn.counts[std::string(call) + target];
  if (f.call == nullptr || target != f.target || std::string(call) != f.call) return false;
  return count >= f.atCall;
}

// The error to fail with, or 0 to let the call through; the lock is given
// back before the caller sets the error, so nothing can change it after.
DWORD failure(const char* call, const std::string& target) {
  std::lock_guard<std::mutex> lock(standIn.mutex);
  return strikes(call, target) ? standIn.fault.error : 0;
}

std::string baseName(LPCWSTR path) {
  const std::string full = testing::utf8Of(path);
  const std::size_t separator = full.find_last_of("\\/");
  return separator == std::string::npos ? full : full.substr(separator + 1);
}

HANDLE WINAPI createFileStandIn(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE tmpl) {
  // The page is the one file opened for writing.
  const std::string target = (access & GENERIC_WRITE) != 0 ? "page" : baseName(path);
  if (const DWORD error = failure("open", target)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE file = systemWindowsCalls().createFile(path, access, share, security, disposition, flags, tmpl);
  if (file != INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();  // ERROR_ALREADY_EXISTS tells CREATE_ALWAYS's caller something
    {
      std::lock_guard<std::mutex> lock(standIn.mutex);
      standIn.names[file] = target;
    }
    SetLastError(error);
  }
  return file;
}

BOOL WINAPI readFileStandIn(HANDLE file, LPVOID bytes, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
  std::string target;
  {
    std::lock_guard<std::mutex> lock(standIn.mutex);
    target = nameOf(file);
  }
  if (const DWORD error = failure("read", target)) {
    if (got != nullptr) *got = 0;
    SetLastError(error);
    return FALSE;
  }
  if (standIn.fault.maxTransfer != 0) count = std::min(count, standIn.fault.maxTransfer);
  return systemWindowsCalls().readFile(file, bytes, count, got, overlapped);
}

BOOL WINAPI writeFileStandIn(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  std::string target;
  {
    std::lock_guard<std::mutex> lock(standIn.mutex);
    target = nameOf(file);
  }
  if (const DWORD error = failure("write", target)) {
    if (written != nullptr) *written = 0;
    SetLastError(error);
    return FALSE;
  }
  if (standIn.fault.maxTransfer != 0) count = std::min(count, standIn.fault.maxTransfer);
  return systemWindowsCalls().writeFile(file, bytes, count, written, overlapped);
}

BOOL WINAPI closeHandleStandIn(HANDLE handle) {
  std::string target;
  {
    std::lock_guard<std::mutex> lock(standIn.mutex);
    target = nameOf(handle);
    standIn.names.erase(handle);
  }
  const BOOL closed = systemWindowsCalls().closeHandle(handle);
  if (const DWORD error = failure("close", target)) {
    SetLastError(error);  // the handle is gone all the same
    return FALSE;
  }
  return closed;
}

BOOL WINAPI setFileAttributesStandIn(LPCWSTR path, DWORD attributes) {
  if (const DWORD error = failure("attributes", "page")) {
    SetLastError(error);
    return FALSE;
  }
  return systemWindowsCalls().setFileAttributes(path, attributes);
}

BOOL WINAPI moveFileExStandIn(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (const DWORD error = failure("rename", "page")) {
    SetLastError(error);
    return FALSE;
  }
  return systemWindowsCalls().moveFileEx(from, to, flags);
}

// Puts the stand-in in for the system for as long as it lives.
class StandInCalls {
 public:
  explicit StandInCalls(const Fault& fault) {
    std::lock_guard<std::mutex> lock(standIn.mutex);
    standIn.fault = fault;
    standIn.names.clear();
    standIn.counts.clear();
    WindowsCalls& calls = windowsCalls();
    calls.createFile = createFileStandIn;
    calls.readFile = readFileStandIn;
    calls.writeFile = writeFileStandIn;
    calls.closeHandle = closeHandleStandIn;
    calls.setFileAttributes = setFileAttributesStandIn;
    calls.moveFileEx = moveFileExStandIn;
  }
  ~StandInCalls() { windowsCalls() = systemWindowsCalls(); }
  StandInCalls(const StandInCalls&) = delete;
  StandInCalls& operator=(const StandInCalls&) = delete;

  /// How many calls `call` on `target` were made.
  int count(const std::string& call, const std::string& target) {
    std::lock_guard<std::mutex> lock(standIn.mutex);
    return standIn.counts[call + target];
  }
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

// Every entry of the working directory, hidden ones too, but "." and "..".
std::vector<std::string> entries() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(testing::testPath("*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = testing::utf8Of(data.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

class SystemCalls : public testing::ConsoleInTempDir<::testing::TestWithParam<Fault>> {
 protected:
  void SetUp() override {
    ConsoleInTempDir::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& [name, bytes] : inputs()) ASSERT_TRUE(testing::writeFileBytes(name, bytes));
  }

  // The page when every file but those in `left` is embedded, by a run
  // without faults; `pageWrites` gets the number of its writes.
  std::string pageWithout(const std::vector<std::string>& left, int& pageWrites) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : inputs())
      if (std::find(left.begin(), left.end(), name) == left.end()) names.push_back(name);
    {
      StandInCalls counting(Fault{"counting"});
      EXPECT_EQ(testing::writePageAsRun("reference.html", names, 0), PageStatus::Written);
      pageWrites = counting.count("write", "page");
    }
    const std::string page = testing::readFileBytes("reference.html");
    DeleteFileW(testing::testPath("reference.html").c_str());
    return page;
  }
};

TEST_P(SystemCalls, GiveThePageOrTheReasonAndNothingHalf) {
  Fault fault = GetParam();
  const std::vector<std::string> names{"a.txt", "b.txt", "c.txt"};
  const bool inputFails = fault.target != nullptr && std::string(fault.target) != "page";
  const bool pageFails = fault.target != nullptr && std::string(fault.target) == "page";
  int pageWrites = 0;
  const std::string expected = pageWithout(inputFails ? std::vector<std::string>{fault.target}
                                                      : std::vector<std::string>{}, pageWrites);
  if (fault.atCall == LAST_CALL) {
    ASSERT_GT(pageWrites, 1);
    fault.atCall = pageWrites;
  }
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
    EXPECT_TRUE(testing::isOneLineReason(reason)) << fault.name << ": " << reason;
    const std::string known = testing::knownReason(fault.error);
    if (!known.empty()) {
      EXPECT_EQ(reason, known) << fault.name;
    }
    // Neither the page nor a temporary of it is left.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << fault.name;
    return;
  }
  ASSERT_EQ(status, PageStatus::Written) << fault.name << ": " << reason;
  EXPECT_TRUE(testing::readFileBytes("page.html") == expected) << fault.name << ": the page differs";
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "page.html"})) << fault.name;
  std::string report;
  for (const std::string& name : names) {
    if (!report.empty()) report += "\n";
    report += (inputFails && name == fault.target ? "Unable to process " : "Processed ") + name;
  }
  EXPECT_EQ(runScreen.screenText(), report) << fault.name;
}

INSTANTIATE_TEST_SUITE_P(
    , SystemCalls,
    ::testing::Values(Fault{"ShortReadsAndWrites", 4093},
                      Fault{"ReadErrorMidwayThroughAPieceReadAhead", 0, "b.txt", "read", 3, ERROR_IO_DEVICE},
                      Fault{"ReadErrorMidwayThroughOnePiece", 4096, "c.txt", "read", 5, ERROR_IO_DEVICE},
                      Fault{"InputRefused", 0, "b.txt", "open", 1, ERROR_ACCESS_DENIED},
                      Fault{"PageRefused", 0, "page", "open", 1, ERROR_ACCESS_DENIED},
                      Fault{"DiskFullMidway", 0, "page", "write", 3, ERROR_DISK_FULL},
                      Fault{"DiskFullAtTheLastWrite", 0, "page", "write", LAST_CALL, ERROR_DISK_FULL},
                      Fault{"DiskFullAtTheClose", 0, "page", "close", 1, ERROR_DISK_FULL},
                      Fault{"IoErrorAtTheClose", 0, "page", "close", 1, ERROR_IO_DEVICE},
                      Fault{"AttributesRefusedBeforeTheName", 0, "page", "attributes", 1, ERROR_ACCESS_DENIED},
                      Fault{"NameRefused", 0, "page", "rename", 1, ERROR_ACCESS_DENIED}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A directory whose search cannot begin, or fails midway, lists nothing
// rather than a part, and says why in the system's words; one that lists, or
// holds nothing that matches, says nothing.
struct ListingFault {
  const char* name;
  bool firstFails;
  int nextFailsAt;  // further entries fail from the n-th on; 0 never
  DWORD error;
};

void PrintTo(const ListingFault& fault, std::ostream* out) { *out << fault.name; }

class SystemCallsListing : public ::testing::TestWithParam<ListingFault> {};

TEST_P(SystemCallsListing, ADirectoryThatCannotBeListedListsNothingAndSaysWhy) {
  const ListingFault& fault = GetParam();
  ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) ASSERT_TRUE(testing::writeFileBytes(name, "x"));
  std::string failure = "stale";
  ASSERT_EQ(listDirectory("*", ListFilter::Plain, &failure).size(), 3u);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(listDirectory("*.none", ListFilter::Plain, &failure).empty());
  EXPECT_EQ(failure, "");
  static ListingFault active;
  static int calls = 0;
  active = fault;
  calls = 0;
  windowsCalls().findFirstFile = [](LPCWSTR pattern, LPWIN32_FIND_DATAW found) WINAPI -> HANDLE {
    if (active.firstFails) {
      SetLastError(active.error);
      return INVALID_HANDLE_VALUE;
    }
    return systemWindowsCalls().findFirstFile(pattern, found);
  };
  windowsCalls().findNextFile = [](HANDLE find, LPWIN32_FIND_DATAW found) WINAPI -> BOOL {
    if (active.nextFailsAt > 0 && ++calls >= active.nextFailsAt) {
      SetLastError(active.error);
      return FALSE;
    }
    return systemWindowsCalls().findNextFile(find, found);
  };
  const std::vector<std::string> listed = listDirectory("*", ListFilter::Plain, &failure).strings();
  std::string selectionFailure;
  const std::vector<std::string> selected = collectMatchingFiles("*", &selectionFailure).strings();
  windowsCalls() = systemWindowsCalls();
  EXPECT_TRUE(listed.empty()) << listed.size() << " names of a listing that failed";
  EXPECT_TRUE(selected.empty());
  EXPECT_TRUE(testing::isOneLineReason(failure)) << failure;
  EXPECT_EQ(selectionFailure, failure);
  if (const std::string known = testing::knownReason(fault.error); !known.empty()) {
    EXPECT_EQ(failure, known);
  }
  EXPECT_EQ(listDirectory("*", ListFilter::Plain).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(, SystemCallsListing,
                         ::testing::Values(ListingFault{"AccessDenied", true, 0, ERROR_ACCESS_DENIED},
                                           ListingFault{"PathNotFound", true, 0, ERROR_PATH_NOT_FOUND},
                                           ListingFault{"IoErrorMidway", false, 3, ERROR_IO_DEVICE}),
                         [](const ::testing::TestParamInfo<ListingFault>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quorrin
