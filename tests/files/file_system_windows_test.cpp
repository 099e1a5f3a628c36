// The Windows file-system backend on a real disk: attributes set with
// SetFileAttributes, listings, reads, the page and deletion, names that are
// no valid UTF-16, and names that Win32 would rewrite.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/input_file.h"
#include "files/listing.h"
#include "files/output_file.h"
#include "support/read_whole_file.h"
#include "support/system_words_windows.h"
#include "support/temp_dir.h"
#include "support/temp_dir_windows.h"
#include "system/byte_buffer.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::readFileBytes;
using testing::testPath;
using testing::writeFileBytes;

bool contains(const NameList& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// One entry as the system lists it, hidden ones too.
struct Entry {
  std::string name;
  DWORD attributes;
};

// Every entry of the working directory but "." and "..", sorted by name.
std::vector<Entry> entries() {
  std::vector<Entry> found;
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(testPath("*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    const std::string name = testing::utf8Of(data.cFileName);
    if (name != "." && name != "..") found.push_back(Entry{name, data.dwFileAttributes});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return found;
}

std::vector<std::string> namesOf(const std::vector<Entry>& found) {
  std::vector<std::string> names;
  for (const Entry& entry : found) names.push_back(entry.name);
  return names;
}

class FileSystemWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    ASSERT_TRUE(dir.enter());
  }

  // Writes `name` and gives it `attributes`; false when the file system did
  // not keep the ones the filters look at.
  bool makeFile(const std::string& name, DWORD attributes, const std::string& bytes = "x") {
    if (!writeFileBytes(name, bytes)) return false;
    if (attributes != 0 && !SetFileAttributesW(testPath(name).c_str(), attributes)) return false;
    const DWORD kept = GetFileAttributesW(testPath(name).c_str());
    const DWORD filtered = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return kept != INVALID_FILE_ATTRIBUTES && (kept & filtered) == (attributes & filtered);
  }

  ScopedTempDir dir;
};

struct AttributeCase {
  const char* name;
  DWORD attributes;
  bool plain;     // listed under the plain filter
  bool readOnly;  // listed under the read-only-allowed filter
};

class ListingFilters : public FileSystemWindows, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(ListingFilters, ListAFileAsItsAttributesAllow) {
  const AttributeCase& c = GetParam();
  if (!makeFile(c.name, c.attributes)) GTEST_SKIP() << "the file system keeps no such attributes";
  ASSERT_TRUE(makeFile("neighbour.txt", 0));

  for (const char* pattern : {"*", c.name}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(contains(listDirectory(pattern, ListFilter::Plain), c.name), c.plain);
    EXPECT_EQ(contains(listDirectory(pattern, ListFilter::ReadOnlyAllowed), c.name), c.readOnly);
  }
  EXPECT_TRUE(contains(listDirectory("*", ListFilter::Plain), "neighbour.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, ListingFilters,
    ::testing::Values(
        AttributeCase{"ordinary.png", FILE_ATTRIBUTE_NORMAL, true, true},
        AttributeCase{"archive.png", FILE_ATTRIBUTE_ARCHIVE, true, true},
        AttributeCase{"readonly.png", FILE_ATTRIBUTE_READONLY, false, true},
        AttributeCase{"readonly_archive.png", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, false, true},
        AttributeCase{"hidden.png", FILE_ATTRIBUTE_HIDDEN, false, false},
        AttributeCase{"system.png", FILE_ATTRIBUTE_SYSTEM, false, false},
        AttributeCase{"hidden_readonly.png", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, false, false},
        AttributeCase{"system_readonly.png", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, false, false},
        // Extended attributes never exclude an entry.
        AttributeCase{"temporary.png", FILE_ATTRIBUTE_TEMPORARY, true, true},
        AttributeCase{"not_indexed.png", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, true, true},
        AttributeCase{"offline.png", FILE_ATTRIBUTE_OFFLINE, true, true},
        AttributeCase{"readonly_temporary.png", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY, false,
                      true}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) {
      std::string name = info.param.name;
      name.erase(name.find('.'));
      return name;
    });

TEST_F(FileSystemWindows, NeverListsDirectories) {
  ASSERT_TRUE(CreateDirectoryW(testPath("folder.png").c_str(), nullptr));
  ASSERT_TRUE(makeFile("file.png", 0));
  for (ListFilter filter : {ListFilter::Plain, ListFilter::ReadOnlyAllowed}) {
    EXPECT_EQ(listDirectory("*", filter), std::vector<std::string>{"file.png"});
    EXPECT_TRUE(listDirectory("folder.png", filter).empty());
    EXPECT_TRUE(listDirectory(".", filter).empty());
    EXPECT_TRUE(listDirectory("..", filter).empty());
  }
}

TEST_F(FileSystemWindows, SortsIgnoringAsciiCase) {
  for (const char* name : {"beta", "Alpha", "_under", "Zed", "gamma", "10.txt", "9.txt"}) ASSERT_TRUE(makeFile(name, 0));
  EXPECT_EQ(listDirectory("*", ListFilter::Plain),
            (std::vector<std::string>{"10.txt", "9.txt", "_under", "Alpha", "beta", "gamma", "Zed"}));
}

TEST_F(FileSystemWindows, YieldsNamesAsStoredAndBare) {
  ASSERT_TRUE(CreateDirectoryW(testPath("sub").c_str(), nullptr));
  ASSERT_TRUE(makeFile("sub\\Mixed Case.PNG", 0));
  ASSERT_TRUE(makeFile("Top.txt", 0));
  const std::vector<std::string> expected{"Mixed Case.PNG"};
  EXPECT_EQ(listDirectory("sub\\*", ListFilter::Plain), expected);
  EXPECT_EQ(listDirectory("sub/*.png", ListFilter::Plain), expected);
  EXPECT_EQ(listDirectory("sub\\mixed case.png", ListFilter::Plain), expected);
  EXPECT_EQ(listDirectory("TOP.TXT", ListFilter::Plain), std::vector<std::string>{"Top.txt"});
  EXPECT_TRUE(listDirectory("missing\\*", ListFilter::Plain).empty());
  EXPECT_TRUE(listDirectory("sub\\", ListFilter::Plain).empty());
  EXPECT_TRUE(listDirectory("", ListFilter::Plain).empty());
}

TEST_F(FileSystemWindows, ReadsEveryByteUntranslated) {
  const std::string bytes("\0\r\n\x1a\xff text\r\n\n", 12);
  ASSERT_TRUE(makeFile("raw.bin", 0, bytes));
  ByteBuffer buffer;
  ASSERT_EQ(readWholeFile("raw.bin", buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(std::string(buffer.view()), bytes);
}

TEST_F(FileSystemWindows, ReadsAReadOnlyFileWithoutChangingIt) {
  ASSERT_TRUE(makeFile("locked.txt", FILE_ATTRIBUTE_READONLY, "abc"));
  ByteBuffer buffer;
  EXPECT_EQ(readWholeFile("locked.txt", buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(std::string(buffer.view()), "abc");
  EXPECT_NE(GetFileAttributesW(testPath("locked.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FileSystemWindows, RefusesWhatCannotBeEmbedded) {
  ASSERT_TRUE(makeFile("empty.txt", 0, ""));
  ASSERT_TRUE(makeFile("ten.txt", 0, "0123456789"));
  ASSERT_TRUE(CreateDirectoryW(testPath("folder").c_str(), nullptr));
  ByteBuffer buffer;
  EXPECT_EQ(readWholeFile("empty.txt", buffer, UINT64_MAX), ReadStatus::Empty);
  EXPECT_EQ(readWholeFile("missing.txt", buffer, UINT64_MAX), ReadStatus::CannotOpen);
  EXPECT_EQ(readWholeFile("folder", buffer, UINT64_MAX), ReadStatus::CannotOpen);
  EXPECT_EQ(readWholeFile("ten.txt", buffer, 9), ReadStatus::TooLarge);
  EXPECT_EQ(readWholeFile("ten.txt", buffer, 10), ReadStatus::Ok);
  EXPECT_EQ(buffer.size(), 10u);
}

TEST_F(FileSystemWindows, RefusesAFileOfFourGibibytes) {
  const HANDLE file = CreateFileW(testPath("huge.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD ignored = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = std::int64_t{1} << 32;
  const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  if (!sized) GTEST_SKIP() << "no room for a 4 GiB file";
  ByteBuffer buffer;
  EXPECT_EQ(readWholeFile("huge.bin", buffer, UINT64_MAX), ReadStatus::TooLarge);
  EXPECT_TRUE(buffer.empty());
}

TEST_F(FileSystemWindows, PageReplacesAnOrdinaryFileWhole) {
  ASSERT_TRUE(makeFile("page.html", 0, std::string(1000, 'o')));
  OutputFile page;
  ASSERT_TRUE(page.create("page.html"));
  EXPECT_TRUE(page.write("<html>\r\n"));
  EXPECT_TRUE(page.write(std::string(3, '\0')));
  EXPECT_TRUE(page.close());
  EXPECT_EQ(readFileBytes("page.html"), std::string("<html>\r\n\0\0\0", 11));
}

// Windows refuses to recreate these; the page must never be written over
// them, so that nothing of them is lost.
TEST_F(FileSystemWindows, PageIsNeverCreatedOverAProtectedFile) {
  for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
    SCOPED_TRACE(attributes);
    const std::string name = "page" + std::to_string(attributes) + ".html";
    if (!makeFile(name, attributes, "keep me")) GTEST_SKIP() << "the file system keeps no such attributes";
    OutputFile page;
    EXPECT_FALSE(page.create(name));
    EXPECT_TRUE(page.failed());
    EXPECT_FALSE(page.write("lost"));
    EXPECT_FALSE(page.close());
    SetFileAttributesW(testPath(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFileBytes(name), "keep me");
  }
}

TEST_F(FileSystemWindows, PageCannotBeCreatedWhereNoFileCanBe) {
  ASSERT_TRUE(CreateDirectoryW(testPath("folder.html").c_str(), nullptr));
  for (const char* path : {"folder.html", "missing\\page.html", "nul"}) {
    SCOPED_TRACE(path);
    OutputFile page;
    EXPECT_FALSE(page.create(path));
    EXPECT_FALSE(page.close());
  }
  EXPECT_NE(GetFileAttributesW(testPath("folder.html").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(FileSystemWindows, DiscardRemovesTheIncompletePage) {
  OutputFile page;
  ASSERT_TRUE(page.create("page.html"));
  EXPECT_TRUE(page.write("<html>"));
  page.discard();
  EXPECT_EQ(GetFileAttributesW(testPath("page.html").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(page.close());
}

// Where no entry of its name exists, the page is written under a hidden dot
// name beside it, which no listing yields, and named when it is whole: with
// the attributes of any file made there, not hidden.
TEST_F(FileSystemWindows, ANewPageHasItsNameOnlyWhenClosed) {
  OutputFile page;
  ASSERT_TRUE(page.create("page.html"));
  ASSERT_TRUE(page.write("<html>\r\n"));
  const std::vector<Entry> during = entries();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].name.substr(0, 11), ".page.html.");
  EXPECT_NE(during[0].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_TRUE(listDirectory("*", ListFilter::ReadOnlyAllowed).empty());
  EXPECT_EQ(GetFileAttributesW(testPath("page.html").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(page.close());
  EXPECT_EQ(readFileBytes("page.html"), "<html>\r\n");

  const HANDLE ordinary = CreateFileW(testPath("ordinary.html").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(ordinary, INVALID_HANDLE_VALUE);
  CloseHandle(ordinary);
  const std::vector<Entry> after = entries();
  ASSERT_EQ(namesOf(after), (std::vector<std::string>{"ordinary.html", "page.html"}));
  EXPECT_EQ(after[1].attributes, after[0].attributes);
  EXPECT_EQ(after[1].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(listDirectory("page.html", ListFilter::Plain), std::vector<std::string>{"page.html"});
}

// A name as long as a component may be: the temporary then has a short stem.
TEST_F(FileSystemWindows, APageOfTheLongestNameIsNamedToo) {
  const std::string name = std::string(250, 'p') + ".html";
  OutputFile page;
  ASSERT_TRUE(page.create(name));
  ASSERT_TRUE(page.write("long"));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].name.front(), '.');
  ASSERT_TRUE(page.close());
  EXPECT_EQ(namesOf(entries()), std::vector<std::string>{name});
  EXPECT_EQ(readFileBytes(name), "long");
}

// Discarded, failed or abandoned, a page leaves nothing behind.
TEST_F(FileSystemWindows, AnUnfinishedPageLeavesNothing) {
  {
    OutputFile page;
    ASSERT_TRUE(page.create("page.html"));
    ASSERT_TRUE(page.write("half a page"));
    page.discard();
    EXPECT_FALSE(page.close());
  }
  EXPECT_TRUE(entries().empty());
  {
    OutputFile page;
    ASSERT_TRUE(page.create("page.html"));
    ASSERT_TRUE(page.write("never closed"));
  }
  EXPECT_TRUE(entries().empty());
  OutputFile page;
  ASSERT_TRUE(page.create("first.html"));
  ASSERT_TRUE(page.create("second.html"));  // the first is given up
  ASSERT_TRUE(page.close());
  EXPECT_EQ(namesOf(entries()), std::vector<std::string>{"second.html"});
}

// A file put in the page's place while the page was written is not the page:
// it is neither replaced nor removed, and the page says why it failed.
TEST_F(FileSystemWindows, ANameTakenMeanwhileIsNeitherReplacedNorRemoved) {
  OutputFile page;
  ASSERT_TRUE(page.create("page.html"));
  ASSERT_TRUE(page.write("the page"));
  ASSERT_TRUE(makeFile("page.html", 0, "someone else's"));
  EXPECT_FALSE(page.close());
  const std::string known = testing::knownReason(ERROR_ALREADY_EXISTS);
  EXPECT_EQ(page.failureReason(), known.empty() ? page.failureReason() : known);
  EXPECT_TRUE(testing::isOneLineReason(page.failureReason())) << page.failureReason();
  page.discard();
  EXPECT_EQ(readFileBytes("page.html"), "someone else's");
  EXPECT_EQ(namesOf(entries()), std::vector<std::string>{"page.html"});
}

// An old page stays as it was while the new one is written under a hidden
// name beside it, and the whole new page takes its place in one step;
// discarded, it leaves the old page.
TEST_F(FileSystemWindows, AnOldPageStaysUntilTheNewOneIsWhole) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "closed" : "discarded");
    ASSERT_TRUE(makeFile("page.html", 0, "precious"));
    OutputFile page;
    ASSERT_TRUE(page.create("page.html"));
    ASSERT_TRUE(page.write("new"));
    EXPECT_EQ(readFileBytes("page.html"), "precious");
    EXPECT_EQ(entries().size(), 2u);
    if (whole) {
      ASSERT_TRUE(page.close());
    } else {
      page.discard();
    }
    EXPECT_EQ(readFileBytes("page.html"), whole ? "new" : "precious");
    EXPECT_EQ(namesOf(entries()), std::vector<std::string>{"page.html"});
  }
}

// Only the same file, by identity, is left out of a listing: under any of
// its names, and not another file of the same length and time.
TEST_F(FileSystemWindows, AListingLeavesAFileOutByIdentity) {
  ASSERT_TRUE(makeFile("page.html", 0, "old page"));
  ASSERT_TRUE(makeFile("a.txt", 0, "a"));
  ASSERT_TRUE(CreateHardLinkW(testPath("copy.txt").c_str(), testPath("page.html").c_str(), nullptr));
  FileIdentity page;
  ASSERT_TRUE(identityOf("page.html", page));
  EXPECT_EQ(listDirectory("*", ListFilter::Plain, nullptr, {}, {page}), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(sameDestination("page.html", "copy.txt"));
  EXPECT_TRUE(sameDestination("sub\\..\\x.html", "X.HTML"));
  EXPECT_FALSE(sameDestination("page.html", "a.txt"));
}

// Why a page failed, in the system's words: those known here exactly, any
// other language by their form.
TEST_F(FileSystemWindows, FailuresSayWhyInTheSystemsWords) {
  ASSERT_TRUE(makeFile("locked.html", FILE_ATTRIBUTE_READONLY, "keep me"));
  ASSERT_TRUE(CreateDirectoryW(testPath("folder.html").c_str(), nullptr));
  struct Case {
    const char* path;
    DWORD error;
  };
  for (const Case& c : {Case{"missing\\page.html", ERROR_PATH_NOT_FOUND}, Case{"locked.html", ERROR_ACCESS_DENIED},
                        Case{"folder.html", ERROR_ACCESS_DENIED}, Case{"nul", ERROR_INVALID_NAME}}) {
    SCOPED_TRACE(c.path);
    OutputFile page;
    EXPECT_FALSE(page.create(c.path));
    const std::string reason = page.failureReason();
    EXPECT_TRUE(testing::isOneLineReason(reason)) << reason;
    const std::string known = testing::knownReason(c.error);
    if (!known.empty()) {
      EXPECT_EQ(reason, known);
    }
  }
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"folder.html", "locked.html"}));
}

TEST_F(FileSystemWindows, RemovesOrdinaryFilesOnly) {
  ASSERT_TRUE(makeFile("plain.html", 0));
  ASSERT_TRUE(makeFile("archive.html", FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(removeFile("plain.html"));
  EXPECT_TRUE(removeFile("archive.html"));
  EXPECT_EQ(GetFileAttributesW(testPath("plain.html").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(removeFile("plain.html"));

  ASSERT_TRUE(makeFile("locked.html", FILE_ATTRIBUTE_READONLY, "keep me"));
  EXPECT_FALSE(removeFile("locked.html"));
  EXPECT_EQ(readFileBytes("locked.html"), "keep me");
  ASSERT_TRUE(CreateDirectoryW(testPath("folder.html").c_str(), nullptr));
  EXPECT_FALSE(removeFile("folder.html"));
}

TEST_F(FileSystemWindows, HiddenPagesNeedNoQuestion) {
  ASSERT_TRUE(makeFile("page.html", 0));
  if (!makeFile("hidden.html", FILE_ATTRIBUTE_HIDDEN)) GTEST_SKIP() << "the file system keeps no hidden attribute";
  EXPECT_FALSE(isHiddenFile("hidden.html"));
  EXPECT_FALSE(isHiddenFile("page.html"));
}

// NTFS keeps any sequence of 16-bit units as a name, a lone surrogate too:
// it is listed in its three-byte form and found again by it.
TEST_F(FileSystemWindows, NamesThatAreNoValidUtf16SurviveTheRoundTrip) {
  const std::wstring wide = std::wstring(L"lone") + wchar_t(0xD800) + L".png";
  const HANDLE file = CreateFileW((testPath("") + wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the file system keeps no name with a lone surrogate";
  DWORD written = 0;
  WriteFile(file, "abc", 3, &written, nullptr);
  CloseHandle(file);
  const std::string name = "lone\xED\xA0\x80.png";
  EXPECT_EQ(listDirectory("*", ListFilter::Plain), std::vector<std::string>{name});
  EXPECT_EQ(listDirectory(name, ListFilter::Plain), std::vector<std::string>{name});
  ByteBuffer buffer;
  ASSERT_EQ(readWholeFile(name, buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(std::string(buffer.view()), "abc");
  EXPECT_TRUE(removeFile(name));
  EXPECT_EQ(GetFileAttributesW((testPath("") + wide).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Win32 would trim these names to "dot" and "space", a different file.
TEST_F(FileSystemWindows, TrailingDotsAndSpacesNameTheirOwnFile) {
  ASSERT_TRUE(makeFile("dot", 0, "plain"));
  ASSERT_TRUE(makeFile("dot.", 0, "with a dot"));
  ASSERT_TRUE(makeFile("space ", 0, "with a space"));
  EXPECT_EQ(listDirectory("*", ListFilter::Plain), (std::vector<std::string>{"dot", "dot.", "space "}));
  ByteBuffer buffer;
  ASSERT_EQ(readWholeFile("dot.", buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(std::string(buffer.view()), "with a dot");
  EXPECT_TRUE(removeFile("space "));
  EXPECT_TRUE(removeFile("dot."));
  EXPECT_EQ(readFileBytes("dot"), "plain");
  EXPECT_EQ(listDirectory("*", ListFilter::Plain), std::vector<std::string>{"dot"});
}

// A page named like a device is refused and such a name is never deleted, as
// Win32 has it; a file of that name that the listing yields is that file.
TEST_F(FileSystemWindows, DeviceNamesAreNoPageButAListedFileIsRead) {
  OutputFile page;
  EXPECT_FALSE(page.create("nul"));
  EXPECT_FALSE(removeFile("nul"));
  ByteBuffer buffer;
  EXPECT_EQ(readWholeFile("nul", buffer, UINT64_MAX), ReadStatus::CannotOpen);  // no such file here

  const HANDLE file = CreateFileW(testPath("nul").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the file system keeps no file called nul";
  DWORD written = 0;
  WriteFile(file, "not a device", 12, &written, nullptr);
  CloseHandle(file);
  EXPECT_EQ(listDirectory("*", ListFilter::Plain), std::vector<std::string>{"nul"});
  ASSERT_EQ(readWholeFile("nul", buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(std::string(buffer.view()), "not a device");
  EXPECT_FALSE(removeFile("nul"));  // the name the user gives means the device
  EXPECT_EQ(readFileBytes("nul"), "not a device");
}

// Starts this test program again, suspended (it runs no code of its own);
// INVALID_HANDLE_VALUE when it cannot.
PROCESS_INFORMATION startSuspended() {
  PROCESS_INFORMATION child{};
  child.hProcess = INVALID_HANDLE_VALUE;
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return child;
  std::wstring line = L"quorrin_tests.exe --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &child))
    child.hProcess = INVALID_HANDLE_VALUE;
  return child;
}

// Hidden temporaries that a run ended outright left: the next page of that
// name removes those of ended processes, and nothing else, not even what
// differs from them by one character.
TEST_F(FileSystemWindows, TemporariesOfEndedRunsOfThePageAreRemoved) {
  PROCESS_INFORMATION ended = startSuspended();
  ASSERT_NE(ended.hProcess, INVALID_HANDLE_VALUE) << GetLastError();
  TerminateProcess(ended.hProcess, 0);
  WaitForSingleObject(ended.hProcess, 10000);
  CloseHandle(ended.hThread);
  CloseHandle(ended.hProcess);  // its id is free from here on
  PROCESS_INFORMATION running = startSuspended();
  ASSERT_NE(running.hProcess, INVALID_HANDLE_VALUE) << GetLastError();
  const std::string dead = std::to_string(ended.dwProcessId);
  const std::string alive = std::to_string(running.dwProcessId);

  const std::vector<std::string> removed{".page.html." + dead + "-1.tmp", ".page.html." + dead + "-12.tmp"};
  std::vector<std::string> kept{
      ".page.html." + std::to_string(GetCurrentProcessId()) + "-3.tmp",  // this process
      ".other.html." + dead + "-1.tmp",                                  // another page's
      ".quorrin." + dead + "-1.tmp",  // a long name's, and this one is short
      ".page.html." + dead + "-1.tmp.bak",
      ".page.html.0" + dead + "-1.tmp",
      ".page.html." + dead + "-.tmp",
      ".page.html.x-1.tmp",
      ".page.htm." + dead + "-1.tmp",
  };
  for (const std::string& name : removed) ASSERT_TRUE(makeFile(name, FILE_ATTRIBUTE_HIDDEN)) << name;
  for (const std::string& name : kept) ASSERT_TRUE(makeFile(name, FILE_ATTRIBUTE_HIDDEN)) << name;
  // Made after the process began, so it may be that process's own.
  const std::string live = ".page.html." + alive + "-1.tmp";
  ASSERT_TRUE(makeFile(live, FILE_ATTRIBUTE_HIDDEN));
  kept.push_back(live);
  // Of the right name but not hidden, or no file.
  const std::string shown = ".page.html." + dead + "-2.tmp";
  const std::string folder = ".page.html." + dead + "-3.tmp";
  // Wine shows every dot name as hidden; there the shown one cannot be made.
  if (makeFile(shown, 0)) kept.push_back(shown);
  else DeleteFileW(testPath(shown).c_str());
  ASSERT_TRUE(CreateDirectoryW(testPath(folder).c_str(), nullptr));
  kept.push_back(folder);

  OutputFile page;
  ASSERT_TRUE(page.create("page.html"));
  ASSERT_TRUE(page.write("the page") && page.close());
  TerminateProcess(running.hProcess, 0);
  WaitForSingleObject(running.hProcess, 10000);
  CloseHandle(running.hThread);
  CloseHandle(running.hProcess);
  kept.push_back("page.html");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(namesOf(entries()), kept);
}

}  // namespace
}  // namespace quorrin
