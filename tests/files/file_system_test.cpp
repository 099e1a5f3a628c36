// The file-system contract, run against the backend of whichever platform
// builds the tests: listing with its filters and order, whole reads, the
// page, deletion, and names in any script or far from the root; pieces
// read and written at their offsets by several threads at once.

#include "files/input_file.h"
#include "files/listing.h"
#include "files/output_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/page_check.h"
#include "support/read_whole_file.h"
#include "support/temp_dir.h"
#include "system/byte_buffer.h"
#include "system/memory_pages.h"

namespace quorrin {
namespace {

using testing::entryExists;
using testing::readFileBytes;
using testing::ScopedTempDir;
using testing::writeFileBytes;
using Names = std::vector<std::string>;

// A directory holding one entry of every kind both platforms tell apart.
class FileSystemListing : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a half-built
  // directory.
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    ASSERT_TRUE(writeFileBytes(at("plain.txt"), "p"));
    ASSERT_TRUE(writeFileBytes(at("locked.txt"), "r"));
    ASSERT_TRUE(testing::makeReadOnly(at("locked.txt")));
    // The tests use the name the helper returns, which need not be "hidden.txt"; an empty return
    // means that the file could not be made.
    hidden = testing::makeHiddenFile(dir.path(), "hidden.txt", "h");
    ASSERT_FALSE(hidden.empty());
    ASSERT_TRUE(testing::makeDirectory(at("folder")));
  }

  std::string at(const std::string& name) const { return dir.pathOf(name); }
  // Turned into plain strings so that the result compares with a Names value, order included.
  Names list(const std::string& pattern, ListFilter filter) const { return listDirectory(at(pattern), filter).strings(); }

  ScopedTempDir dir;
  // A bare name, not a path: it goes through at() like the other names in the case table.
  std::string hidden;
};

// Four entries exist and one may come back: the read-only file, the hidden file and the folder
// each have to be dropped for their own reason.
TEST_F(FileSystemListing, PlainFilterYieldsOrdinaryFilesOnly) {
  EXPECT_EQ(list("*", ListFilter::Plain), Names{"plain.txt"});
}

// This filter adds read-only files to the plain ones and still drops the hidden file and the
// folder. The comparison covers order too, so "locked.txt" must come first.
TEST_F(FileSystemListing, ReadOnlyFilesOnlyWhenAllowed) {
  EXPECT_EQ(list("*", ListFilter::ReadOnlyAllowed), (Names{"locked.txt", "plain.txt"}));
}

TEST_F(FileSystemListing, ExactNameYieldsThatEntryUnderItsFilter) {
  // The two flags say whether the exact name is expected back under each filter; where a flag is
  // false the listing must be empty.
  struct Case {
    std::string name;
    bool plain;
    bool readOnlyAllowed;
  };
  const Case cases[] = {
      {"plain.txt", true, true}, {"locked.txt", false, true}, {hidden, false, false}, {"folder", false, false},
      {"absent", false, false},  {".", false, false},         {"..", false, false},
  };
  for (const Case& c : cases) {
    // A hit comes back as the bare name, without the directory that at() put before it.
    const Names expected{c.name};
    EXPECT_EQ(list(c.name, ListFilter::Plain), c.plain ? expected : Names{}) << c.name;
    EXPECT_EQ(list(c.name, ListFilter::ReadOnlyAllowed), c.readOnlyAllowed ? expected : Names{}) << c.name;
  }
  // A trailing separator names no file at all.
  EXPECT_EQ(listDirectory(dir.path() + "/", ListFilter::Plain), Names{});
}

TEST_F(FileSystemListing, WildcardsActOnTheLastComponentOnly) {
  // A second extension, so that a pattern which ignored the part after the dot would give one name
  // too many or too few.
  ASSERT_TRUE(writeFileBytes(at("plain.md"), "m"));
  EXPECT_EQ(list("*.txt", ListFilter::Plain), Names{"plain.txt"});
  // Here "?" stands for the single letter "l" and "*" for either extension; "plain.md" comes first
  // because "m" sorts before "t".
  EXPECT_EQ(list("p?ain.*", ListFilter::Plain), (Names{"plain.md", "plain.txt"}));
  EXPECT_EQ(list("*.txt", ListFilter::ReadOnlyAllowed), (Names{"locked.txt", "plain.txt"}));
  EXPECT_EQ(list("plain", ListFilter::Plain), Names{});  // whole-name match, no prefix
  // No file here has a one-character name, but the directory entry "." does, so this also shows
  // that "." does not slip through a wildcard.
  EXPECT_EQ(list("?", ListFilter::Plain), Names{});
  // A directory that does not exist gives an empty list, just as a pattern without matches does.
  EXPECT_EQ(listDirectory(dir.path() + "/missing-folder/*", ListFilter::Plain), Names{});
}

TEST_F(FileSystemListing, AddsUpTheLengthsOfTheFilesItYields) {
  ASSERT_TRUE(writeFileBytes(at("seven.txt"), "1234567"));
  // One byte of "plain.txt" and seven of "seven.txt"; the read-only and hidden files hold a byte
  // each and must not be counted. The next filter adds the byte of "locked.txt".
  EXPECT_EQ(listDirectory(at("*"), ListFilter::Plain).fileBytes(), 1u + 7u);
  EXPECT_EQ(listDirectory(at("*"), ListFilter::ReadOnlyAllowed).fileBytes(), 1u + 1u + 7u);
  EXPECT_EQ(listDirectory(at("seven.txt"), ListFilter::Plain).fileBytes(), 7u);
  EXPECT_EQ(listDirectory(at("*.md"), ListFilter::Plain).fileBytes(), 0u);
  // Spread over threads, each block's lengths are added by the thread that looked at it.
  std::uint64_t bytes = 0;
  // Lengths run 0 to 6 over and over, so empty files are among them. 1500 files are 214 full
  // rounds of 21 bytes, then one file of 0 and one of 1: 4495 bytes in total.
  for (int i = 0; i < 1500; ++i) {
    ASSERT_TRUE(writeFileBytes(at("many" + std::to_string(i)), std::string(static_cast<std::size_t>(i % 7), 'x')));
    bytes += static_cast<std::uint64_t>(i % 7);
  }
  // The pattern leaves out the fixture's own files and "seven.txt", so both the count and the byte
  // total must match the loop above exactly.
  const NameList spread = listDirectory(at("many*"), ListFilter::Plain, nullptr, ListingSpread{1, 4});
  EXPECT_EQ(spread.size(), 1500u);
  EXPECT_EQ(spread.fileBytes(), bytes);
  // Names that no listing looked at have no count.
  EXPECT_EQ(NameList({"plain.txt"}).fileBytes(), NameList::UNKNOWN_BYTES);
}

TEST(FileSystem, SortsIgnoringAsciiCaseThenByBytes) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  // "\xC3\x89t\xC3\xA9" is "Été", "\xC3\x81bc" is "Ábc": bytes above ASCII sort after it, unfolded.
  for (const char* name : {"b", "a2", "A1", "_x", "Zeta", "alpha", "\xC3\x89t\xC3\xA9", "\xC3\x81" "bc"})
    ASSERT_TRUE(writeFileBytes(dir.pathOf(name), "x"));
  // "_" (0x5F) comes before the letters only if they are folded to lower case (from 0x61); folded
  // to upper case they would come before it. "Zeta" last among the ASCII names shows that case is
  // ignored, since by plain bytes it would precede "a2". The literal "\xC3\x81" "bc" is split
  // because a hex escape would otherwise take in the "b" and "c" as further digits.
  EXPECT_EQ(listDirectory(dir.path() + "/*", ListFilter::Plain),
            (Names{"_x", "A1", "a2", "alpha", "b", "Zeta", "\xC3\x81" "bc", "\xC3\x89t\xC3\xA9"}));
}

TEST(FileSystem, ListsTheCurrentDirectoryWithoutADirectoryPart) {
  ScopedTempDir dir;
  // From here on relative names resolve inside the temporary directory, which the bare patterns
  // below depend on.
  ASSERT_TRUE(dir.enter());
  ASSERT_TRUE(writeFileBytes("one", "1"));
  ASSERT_TRUE(testing::makeDirectory("sub"));
  ASSERT_TRUE(writeFileBytes("sub/two", "2"));
  // "sub" is a folder and is dropped, and its file "two" does not appear either: a listing does
  // not go down into folders.
  EXPECT_EQ(listDirectory("*", ListFilter::Plain), Names{"one"});
  EXPECT_EQ(listDirectory("one", ListFilter::Plain), Names{"one"});
  // The directory part selects where to look and is not part of the result: "two", not "sub/two".
  EXPECT_EQ(listDirectory("sub/*", ListFilter::Plain), Names{"two"});
  EXPECT_EQ(listDirectory("sub/two", ListFilter::Plain), Names{"two"});
}

// Names in several scripts, and names that some systems trim: each is listed
// as its UTF-8 bytes, and that name alone reads, writes and deletes the file.
struct NameCase {
  // Becomes part of the test's name, where GoogleTest accepts only ASCII letters, digits and
  // underscores, so the file name itself could not serve.
  const char* label;
  const char* name;
};
// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.label; }

class NamesInAnyScript : public ::testing::TestWithParam<NameCase> {
 protected:
  // Entering the directory lets each test pass the name alone as the whole path, so nothing but
  // the name decides which file is reached.
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  ScopedTempDir dir;
};

TEST_P(NamesInAnyScript, AreListedReadWrittenAndDeletedByTheirName) {
  const std::string name = GetParam().name;
  ASSERT_TRUE(writeFileBytes(name, "bytes of " + name));
  // The neighbour shows at the end that deleting by name took no other file with it, and its fixed
  // place in the order keeps the expected list the same for each parameter.
  ASSERT_TRUE(writeFileBytes("_neighbour", "n"));  // "_" sorts before every letter
  EXPECT_EQ(listDirectory("*", ListFilter::Plain), (Names{"_neighbour", name}));
  EXPECT_EQ(listDirectory(name, ListFilter::Plain), Names{name});

  ByteBuffer buffer;
  // UINT64_MAX as the limit means that no file is refused for its size.
  ASSERT_EQ(readWholeFile(name, buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(buffer.view(), "bytes of " + name);

  OutputFile page;
  // The file already exists, so the page has to replace the contents under this very name; a page
  // created under a trimmed or altered name would leave the old bytes to be read back.
  ASSERT_TRUE(page.create(name));
  EXPECT_TRUE(page.write("<html>"));
  EXPECT_TRUE(page.close());
  EXPECT_EQ(readFileBytes(name), "<html>");

  EXPECT_TRUE(removeFile(name));
  EXPECT_FALSE(entryExists(name));
  EXPECT_EQ(readFileBytes("_neighbour"), "n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamesInAnyScript,
    ::testing::Values(NameCase{"LatinAccents", "\xC3\xA9t\xC3\xA9 \xC3\x85ngstr\xC3\xB6m.png"},
                      NameCase{"Greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt"},
                      NameCase{"Cjk", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
                      NameCase{"Emoji", "\xF0\x9F\x98\x80 smile.gif"},
                      NameCase{"TrailingDot", "dot."},
                      NameCase{"TrailingSpace", "space "}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(FileSystem, PathsLongerThanTwoHundredSixtyCharactersWork) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  std::string path;
  // Folders are made one level at a time, since each needs its parent. The path is 100, 201 and
  // then 302 characters long when makeDirectory() sees it, while each single name stays at 100.
  for (const char letter : {'a', 'b', 'c'}) {
    path += std::string(100, letter);
    ASSERT_TRUE(testing::makeDirectory(path)) << path.size();
    path += '/';
  }
  const std::string file = path + "inside.png";
  // The three folders with their separators take 303 characters and "inside.png" 10, so the
  // relative part alone is 313. The check keeps the test from quietly passing on short paths if
  // the names are changed.
  ASSERT_GT(dir.path().size() + 1 + file.size(), 300u);
  ASSERT_TRUE(writeFileBytes(file, "deep"));

  // The long path is tried in relative form here and in absolute form on the next line; deletion
  // below uses the absolute form and the check after it the relative one.
  EXPECT_EQ(listDirectory(path + "*", ListFilter::Plain), Names{"inside.png"});
  EXPECT_EQ(listDirectory(dir.pathOf(file), ListFilter::Plain), Names{"inside.png"});
  ByteBuffer buffer;
  ASSERT_EQ(readWholeFile(file, buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(buffer.view(), "deep");

  OutputFile page;
  ASSERT_TRUE(page.create(path + "page.html"));
  EXPECT_TRUE(page.write("<html>"));
  EXPECT_TRUE(page.close());
  EXPECT_EQ(readFileBytes(path + "page.html"), "<html>");
  EXPECT_TRUE(removeFile(dir.pathOf(path + "page.html")));
  EXPECT_FALSE(entryExists(path + "page.html"));
}

class ReadWholeFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  ScopedTempDir dir;
  // Shared by the reads within one test, which lets a test see what an earlier read leaves behind
  // for the next.
  ByteBuffer buffer;
};

TEST_F(ReadWholeFile, ReadsEveryByteExactly) {
  std::string bytes;
  // Multiplying by 7 runs through all 256 byte values in each block of 256, and adding i / 256
  // shifts each block against the one before: byte 0 is 0 and byte 256 is 1. A block read twice or
  // swapped with its neighbour therefore shows.
  for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("data"), bytes));
  ASSERT_EQ(readWholeFile(dir.pathOf("data"), buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(buffer.view(), bytes);

  // The buffer serves the next file too: no stale bytes, no growth needed.
  ASSERT_TRUE(writeFileBytes(dir.pathOf("small"), std::string("\0z\r\n\x1a", 5)));
  // Taken after the 300,000-byte read, so the five-byte file fits well within what the buffer
  // already holds.
  const std::size_t capacity = buffer.capacity();
  ASSERT_EQ(readWholeFile(dir.pathOf("small"), buffer, UINT64_MAX), ReadStatus::Ok);
  // The length is given because the literal starts with a NUL, which would otherwise end the
  // string at once. The line end and \x1a are bytes that a text-mode read on Windows would change
  // or stop at.
  EXPECT_EQ(buffer.view(), std::string("\0z\r\n\x1a", 5));
  EXPECT_EQ(buffer.capacity(), capacity);
}

TEST_F(ReadWholeFile, RefusesWhatCannotBeReadWhole) {
  ASSERT_TRUE(writeFileBytes(dir.pathOf("empty"), ""));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("ten"), "0123456789"));
  ASSERT_TRUE(testing::makeDirectory(dir.pathOf("folder")));

  struct Case {
    const char* name;
    std::uint64_t limit;
    ReadStatus status;
  };
  // The limit is inclusive: ten bytes are refused at 9 and accepted at 10. An empty file has a
  // status of its own, apart from a file that cannot be opened, and a folder counts as one that
  // cannot be opened.
  const Case cases[] = {
      {"absent", UINT64_MAX, ReadStatus::CannotOpen}, {"folder", UINT64_MAX, ReadStatus::CannotOpen},
      {"empty", UINT64_MAX, ReadStatus::Empty},       {"ten", 9, ReadStatus::TooLarge},
      {"ten", 10, ReadStatus::Ok},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readWholeFile(dir.pathOf(c.name), buffer, c.limit), c.status) << c.name;
    // After a refusal the caller must find no bytes in the buffer, so a partial read cannot pass
    // for a file.
    if (c.status != ReadStatus::Ok) {
      EXPECT_TRUE(buffer.empty()) << c.name;
    }
  }
}

// A list of names comes whole as it is, NUL bytes and line ends included,
// whatever its length; what cannot be read says why.
TEST_F(ReadWholeFile, WholeInputsComeAsTheyAreOrSayWhyNot) {
  std::string bytes;
  // 251 is prime, so the pattern does not line up with power-of-two block sizes, and a block put
  // in the wrong place changes the bytes.
  for (int i = 0; i < 200'000; ++i) bytes.push_back(static_cast<char>(i % 251));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("list"), bytes));
  // Both strings start with old contents, so the checks show that a success replaces the one and
  // clears the other.
  std::string read = "stale";
  std::string failure = "stale";
  ASSERT_TRUE(readWholeInput(dir.pathOf("list"), read, failure));
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(failure, "");
  ASSERT_TRUE(writeFileBytes(dir.pathOf("empty"), ""));
  // An empty input is a success here, unlike in readWholeFile(), which reports ReadStatus::Empty
  // for the same file.
  ASSERT_TRUE(readWholeInput(dir.pathOf("empty"), read, failure));
  EXPECT_EQ(read, "");

  ASSERT_TRUE(testing::makeDirectory(dir.pathOf("folder")));
  for (const char* name : {"absent", "folder"}) {
    // Refilled before each case, so the check below proves that this failed call emptied the
    // string.
    read = "stale";
    EXPECT_FALSE(readWholeInput(dir.pathOf(name), read, failure)) << name;
    EXPECT_FALSE(failure.empty()) << name;
    EXPECT_EQ(read, "") << name;
  }
}

TEST_F(ReadWholeFile, ReadsAReadOnlyFileWithoutChangingIt) {
  ASSERT_TRUE(writeFileBytes(dir.pathOf("locked"), "abc"));
  ASSERT_TRUE(testing::makeReadOnly(dir.pathOf("locked")));
  ASSERT_EQ(readWholeFile(dir.pathOf("locked"), buffer, UINT64_MAX), ReadStatus::Ok);
  EXPECT_EQ(buffer.view(), "abc");
  // The listing serves as the probe: had reading cleared the read-only mark, the plain filter
  // would now yield the name.
  EXPECT_EQ(listDirectory(dir.pathOf("locked"), ListFilter::Plain), Names{});  // still read-only
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  ScopedTempDir dir;
};

TEST_F(OutputFileTest, WritesExactBytesOverALongerOldFile) {
  const std::string path = dir.pathOf("page.html");
  ASSERT_TRUE(writeFileBytes(path, std::string(10'000, 'O')));
  OutputFile file;
  ASSERT_TRUE(file.create(path));
  // Three MiB in one call, after writes of four, zero and three bytes, so that small and large
  // writes must join without a gap or a change of order.
  const std::string big(3 << 20, 'b');
  EXPECT_TRUE(file.write("ab\r\n"));
  // Writing nothing counts as a success and adds no byte.
  EXPECT_TRUE(file.write(""));
  EXPECT_TRUE(file.write(std::string("\0\n\x1a", 3)));
  EXPECT_TRUE(file.write(big));
  EXPECT_TRUE(file.close());
  EXPECT_EQ(readFileBytes(path), "ab\r\n" + std::string("\0\n\x1a", 3) + big);
}

TEST_F(OutputFileTest, CreateFailsWhereNoFileCanBe) {
  ASSERT_TRUE(testing::makeDirectory(dir.pathOf("folder")));
  for (const std::string& path : {dir.pathOf("missing/page.html"), dir.pathOf("folder")}) {
    OutputFile file;
    // Once create() has failed, write() and close() fail as well, so a caller that checks only the
    // result of close() still learns of it.
    EXPECT_FALSE(file.create(path)) << path;
    EXPECT_FALSE(file.write("x")) << path;
    EXPECT_FALSE(file.close()) << path;
  }
  // Creating a page does not make the parent folders it lacks.
  EXPECT_FALSE(entryExists(dir.pathOf("missing")));
}

TEST_F(OutputFileTest, DiscardRemovesTheIncompletePage) {
  const std::string path = dir.pathOf("page.html");
  OutputFile file;
  ASSERT_TRUE(file.create(path));
  ASSERT_TRUE(file.write("half a page"));
  file.discard();
  EXPECT_FALSE(entryExists(path));
  // A discarded page counts as failed, so a later close() cannot report it as finished.
  EXPECT_TRUE(file.failed());
  EXPECT_FALSE(file.close());
}

TEST_F(OutputFileTest, FailuresCarryTheSystemsReason) {
  OutputFile missing;
  EXPECT_FALSE(missing.create(dir.pathOf("missing/page.html")));
  EXPECT_FALSE(missing.failureReason().empty());  // in the system's own words
  OutputFile fine;
  ASSERT_TRUE(fine.create(dir.pathOf("page.html")));
  // An empty reason means that nothing has failed; it has to stay empty through the write and the
  // close as well.
  EXPECT_EQ(fine.failureReason(), "");
  EXPECT_TRUE(fine.write("x"));
  EXPECT_TRUE(fine.close());
  EXPECT_EQ(fine.failureReason(), "");
}

// Pieces of a file or a page: sizes from a byte to more than the largest
// single request a backend makes (16 MiB on Windows), uneven on purpose.
const std::vector<std::size_t>& pieceSizes() {
  // A function-local static is initialised once even when threads arrive together, so the workers
  // may call this freely. The sizes add up to 17,995,439 bytes. Their number matters too:
  // onSeveralThreads() visits piece i * 5 % count, which reaches each piece once only while the
  // count is not a multiple of 5.
  static const std::vector<std::size_t> sizes{1, 4095, 65536, 3, (std::size_t{16} << 20) + 5, 100'000, 7, 1 << 20};
  return sizes;
}

std::vector<std::uint64_t> pieceOffsets(std::uint64_t start) {
  // A running sum in the order of pieceSizes(): from 0 the offsets are 0, 1, 4096, 69632, 69635
  // and so on. Tests of a page pass the length of its head as the start.
  std::vector<std::uint64_t> offsets;
  for (const std::size_t size : pieceSizes()) {
    offsets.push_back(start);
    start += size;
  }
  return offsets;
}

// Runs `work(piece)` for every piece on four threads at once, the pieces
// taken in a scrambled order, so neighbours are rarely done one after another.
template <typename Work>
void onSeveralThreads(Work work) {
  const std::size_t count = pieceSizes().size();
  // The shared counter hands each index to one thread. With eight pieces the order of taking is 0,
  // 5, 2, 7, 4, 1, 6, 3. Since `work` runs on several threads at once, it may write only to what
  // belongs to its own piece.
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i * 5 % count);  // 5 and 8 are coprime
    });
  // The threads hold references to the locals of this function, so they must end before it
  // returns. Joining also makes what they wrote visible to the caller, which can then read the
  // results without a lock.
  for (std::thread& thread : threads) thread.join();
}

// Where two large byte strings first differ, for a message that does not
// print megabytes.
std::string firstDifference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  std::size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  // If one string is the start of the other, the position is the shorter length: "abc" against
  // "abcd" gives byte 3 of 3, expected 4.
  return "differ at byte " + std::to_string(i) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(expected.size()) + ")";
}

class ReadAtOffsets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    std::size_t total = 0;
    // The file has to be exactly as long as the pieces together, so that the last piece ends at
    // the end of the file.
    for (const std::size_t size : pieceSizes()) total += size;
    bytes = testing::noise(21, total);
    ASSERT_TRUE(writeFileBytes(path, bytes));
  }

  ScopedTempDir dir;
  // Initialised from `dir`, so `dir` must stay declared above it: members are built in the order
  // of their declaration.
  std::string path = dir.pathOf("input.bin");
  std::string bytes;
};

TEST_F(ReadAtOffsets, PiecesReadByThreadsAtOnceGiveTheFileExactly) {
  InputFile file;
  ASSERT_EQ(file.open(path, UINT64_MAX), ReadStatus::Ok);
  ASSERT_EQ(file.length(), bytes.size());
  std::string got(bytes.size(), '\0');
  const std::vector<std::uint64_t> offsets = pieceOffsets(0);
  // The starting values are ones a good read does not give, so a piece that was never visited
  // fails the checks below.
  std::vector<ReadStatus> statuses(offsets.size(), ReadStatus::NoMemory);
  std::vector<long> errors(offsets.size(), -1);
  onSeveralThreads([&](std::size_t i) {
    // Last by its place in the file, not by time: piece 7 is the fourth to be taken and may well
    // be read before its neighbours.
    const bool last = i + 1 == offsets.size();
    // Each call writes to its own stretch of `got` and its own slots in the two vectors, so the
    // threads need no lock. The error goes to a variable of the caller's, one per piece.
    statuses[i] = file.readAt(offsets[i], got.data() + offsets[i], pieceSizes()[i], last, errors[i]);
  });
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_EQ(statuses[i], ReadStatus::Ok) << "piece " << i;
    EXPECT_EQ(errors[i], 0) << "piece " << i;
  }
  EXPECT_TRUE(got == bytes) << firstDifference(got, bytes);
  // Called once after the threads have joined: it takes the outcome of the reads as a whole,
  // returns it and closes the file.
  EXPECT_EQ(file.endReadsAt(ReadStatus::Ok, 0), ReadStatus::Ok);
  EXPECT_EQ(file.failureReason(), "");
  // Closed: nothing more can be read.
  long error = 0;
  char byte = 0;
  EXPECT_EQ(file.readAt(0, &byte, 1, false, error), ReadStatus::ReadFailed);
}

TEST_F(ReadAtOffsets, LeaveWhereReadGoesOn) {
  InputFile file;
  ASSERT_EQ(file.open(path, UINT64_MAX), ReadStatus::Ok);
  std::string head(10, '\0');
  std::string far(100, '\0');
  std::string next(10, '\0');
  long error = 0;
  ASSERT_EQ(file.read(head.data(), head.size(), false), ReadStatus::Ok);
  ASSERT_EQ(file.readAt(5000, far.data(), far.size(), false, error), ReadStatus::Ok);
  ASSERT_EQ(file.read(next.data(), next.size(), false), ReadStatus::Ok);
  EXPECT_EQ(head, bytes.substr(0, 10));
  EXPECT_EQ(far, bytes.substr(5000, 100));
  // Bytes 10 to 19 follow the first read directly. Had readAt() moved the position, this read
  // would have gone on at 5100.
  EXPECT_EQ(next, bytes.substr(10, 10));
}

TEST_F(ReadAtOffsets, FailWhereTheFileIsNoLongerItsLength) {
  // Each case writes the file, opens it, changes its length to `now`, then
  // reads `count` bytes at `offset`. A small file: it is written many times.
  bytes = testing::noise(23, 200'000);
  struct Case {
    const char* name;
    std::size_t now;
    std::uint64_t offset;
    std::size_t count;
    bool last;
    ReadStatus status;
  };
  // 200,000 bytes. The shrunken file has 100,000, so a 20-byte piece at 99,990 finds only 10 of
  // its bytes and one at 199,900 finds none. A piece marked last must also end where the file
  // ends: one byte of growth fails it, while the same growth goes unnoticed by a piece not marked
  // so.
  const std::size_t length = bytes.size();
  const Case cases[] = {
      {"TheLastPieceOfAFileThatGrew", length + 1, length - 100, 100, true, ReadStatus::ReadFailed},
      {"AWholeFileThatGrew", length + 4096, 0, length, true, ReadStatus::ReadFailed},
      {"APieceNotLastOfAFileThatGrew", length + 1, 0, 100, false, ReadStatus::Ok},
      {"APieceAcrossTheNewEnd", length / 2, length / 2 - 10, 20, false, ReadStatus::ReadFailed},
      {"APiecePastTheNewEnd", length / 2, length - 100, 100, true, ReadStatus::ReadFailed},
      {"APieceBeforeTheNewEnd", length / 2, 0, 100, false, ReadStatus::Ok},
      {"APiecePastTheLength", length, length - 10, 20, false, ReadStatus::ReadFailed},
      {"ALastPieceThatIsNot", length, 0, 100, true, ReadStatus::ReadFailed},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeFileBytes(path, bytes));
    InputFile file;
    ASSERT_EQ(file.open(path, UINT64_MAX), ReadStatus::Ok) << c.name;
    // A grown file keeps its old bytes at the front and a shrunken one the bytes before the cut,
    // so pieces that still succeed can be compared with the original.
    const std::string changed = c.now > length ? bytes + std::string(c.now - length, 'x') : bytes.substr(0, c.now);
    // The file is rewritten while `file` has it open, so the reads meet a length other than the
    // one found by open().
    ASSERT_TRUE(writeFileBytes(path, changed)) << c.name;
    std::string got(c.count, '\0');
    long error = -1;
    EXPECT_EQ(file.readAt(c.offset, got.data(), c.count, c.last, error), c.status) << c.name;
    EXPECT_EQ(error, 0) << c.name;  // no system error: the file ended early or grew
    if (c.status == ReadStatus::Ok) {
      EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(c.offset), c.count)) << c.name;
    } else {
      // A code of 0 leaves the failure standing but gives it no system words, hence the empty
      // reason.
      EXPECT_EQ(file.endReadsAt(c.status, error), ReadStatus::ReadFailed) << c.name;
      EXPECT_EQ(file.failureReason(), "") << c.name;  // the caller words it
    }
  }
}

TEST_F(ReadAtOffsets, EndingWithAFailureKeepsItAndItsWords) {
  // Codes both systems have: 2 is a missing file on both, 5 an I/O error
  // (POSIX) or a denied access (Windows).
  for (const long code : {2L, 5L}) {
    InputFile file;
    ASSERT_EQ(file.open(path, UINT64_MAX), ReadStatus::Ok);
    std::string piece(100, '\0');
    long error = 0;
    ASSERT_EQ(file.readAt(0, piece.data(), piece.size(), false, error), ReadStatus::Ok);
    // The read itself went well; status and code are handed in from outside, as they would be when
    // a piece on another thread had failed.
    EXPECT_EQ(file.endReadsAt(ReadStatus::ReadFailed, code), ReadStatus::ReadFailed) << code;
    // The words are the system's for that code, as the page gives them.
    OutputFile page;
    // No file is created for this page: failWith() alone is enough to turn a code into words.
    page.failWith(code);
    EXPECT_FALSE(file.failureReason().empty()) << code;
    EXPECT_EQ(file.failureReason(), page.failureReason()) << code;
    EXPECT_EQ(file.readAt(0, piece.data(), 1, false, error), ReadStatus::ReadFailed) << code;  // closed
  }
  OutputFile missing;
  OutputFile denied;
  missing.failWith(2);
  denied.failWith(5);
  // The two codes must give different texts; otherwise the comparisons above would also pass with
  // one fixed sentence for all failures.
  EXPECT_NE(missing.failureReason(), denied.failureReason());
}

// A page as the threads write one: a head, pieces at their offsets past it
// written at once, then a foot after the last piece.
class WriteAtOffsets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    std::size_t total = 0;
    for (const std::size_t size : pieceSizes()) total += size;
    body = testing::noise(22, total);
  }

  ScopedTempDir dir;
  std::string body;
  const std::string head = "<html><body>\r\n<img src=\"data:";
  const std::string foot = "\">\r\n</body></html>";
};

TEST_F(WriteAtOffsets, PiecesWrittenByThreadsAtOnceMakeThePageExactly) {
  // A new name, and an older longer file written through (the two ways a
  // page is made).
  for (const bool over : {false, true}) {
    const std::string path = dir.pathOf(over ? "over.html" : "new.html");
    if (over) {
      // Twice the body is far longer than the finished page, so old bytes left past the new end
      // would show in the comparison.
      ASSERT_TRUE(writeFileBytes(path, std::string(body.size() * 2, 'o')));
    }
    OutputFile page;
    ASSERT_TRUE(page.create(path)) << path;
    ASSERT_TRUE(page.canTakeBack());
    ASSERT_TRUE(page.write(head));
    // Offsets count from the start of the page, so the first piece goes right behind the 29 bytes
    // of the head.
    const std::vector<std::uint64_t> offsets = pieceOffsets(head.size());
    // Chars and not bools: std::vector<bool> packs its elements into shared words, and threads
    // setting neighbouring ones would race.
    std::vector<char> wrote(offsets.size(), 0);
    std::vector<long> errors(offsets.size(), -1);
    onSeveralThreads([&](std::size_t i) {
      // The offset is a place in the page; taking off the length of the head gives the place in
      // the body.
      const std::string_view piece(body.data() + (offsets[i] - head.size()), pieceSizes()[i]);
      wrote[i] = page.writeAt(offsets[i], piece, errors[i]);
    });
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      EXPECT_TRUE(wrote[i]) << "piece " << i;
      EXPECT_EQ(errors[i], 0) << "piece " << i;
    }
    EXPECT_FALSE(page.failed());
    // writeAt() does not move the position of write(), which still stands behind the head. Without
    // this step the foot would overwrite the start of the body.
    ASSERT_TRUE(page.moveTo(head.size() + body.size()));
    ASSERT_TRUE(page.write(foot));
    ASSERT_TRUE(page.close());
    const std::string expected = head + body + foot;
    const std::string got = readFileBytes(path);
    EXPECT_TRUE(got == expected) << path << ": " << firstDifference(got, expected);
  }
}

TEST_F(WriteAtOffsets, LeaveWhereWriteGoesOn) {
  const std::string path = dir.pathOf("page.html");
  OutputFile page;
  ASSERT_TRUE(page.create(path));
  long error = 0;
  ASSERT_TRUE(page.write("head"));
  ASSERT_TRUE(page.writeAt(100, "far", error));
  ASSERT_TRUE(page.write("next"));
  ASSERT_TRUE(page.close());
  // "headnext" fills bytes 0 to 7, the 92 bytes up to 100 were never written and read as zeros,
  // then comes "far". Had writeAt() moved the position, "next" would stand at 103.
  std::string expected = "headnext" + std::string(92, '\0') + "far";
  EXPECT_EQ(readFileBytes(path), expected);
}

TEST_F(WriteAtOffsets, AFailedPieceFailsThePageOnlyThroughFailWith) {
  // The standard output takes no piece at an offset: a refusal with a code.
  OutputFile output;
  ASSERT_TRUE(output.openStandardOutput());
  long error = 0;
  EXPECT_FALSE(output.writeAt(0, "piece", error));
  EXPECT_NE(error, 0);
  // A refused piece leaves the page's own state alone and reports through its result and the code;
  // the page fails when the caller passes that code to failWith().
  EXPECT_FALSE(output.failed());
  EXPECT_EQ(output.failureReason(), "");
  output.failWith(error);
  EXPECT_TRUE(output.failed());
  EXPECT_FALSE(output.write("x"));
  // The words are the system's for that code, as an input's failure gives them.
  InputFile input;
  ASSERT_TRUE(writeFileBytes(dir.pathOf("input"), "i"));
  ASSERT_EQ(input.open(dir.pathOf("input"), UINT64_MAX), ReadStatus::Ok);
  input.endReadsAt(ReadStatus::ReadFailed, error);
  EXPECT_FALSE(output.failureReason().empty());
  EXPECT_EQ(output.failureReason(), input.failureReason());
  output.failWith(2);  // the first failure is the one told
  EXPECT_EQ(output.failureReason(), input.failureReason());
  // The page stays failed to the end, so close() reports it even though no write() had gone wrong
  // before failWith().
  EXPECT_FALSE(output.close());

  // A page failed so is never given its name, whatever its pieces were.
  const std::string path = dir.pathOf("page.html");
  {
    // The page lives in a block of its own, so its destructor has run before the directory is
    // checked.
    OutputFile page;
    ASSERT_TRUE(page.create(path));
    ASSERT_TRUE(page.write(head));
    ASSERT_TRUE(page.writeAt(head.size(), body, error));
    // Every byte so far was written without error, yet from here moveTo(), write() and close() all
    // refuse.
    page.failWith(5);
    EXPECT_FALSE(page.moveTo(head.size() + body.size()));
    EXPECT_FALSE(page.write(foot));
    EXPECT_FALSE(page.close());
  }
  EXPECT_FALSE(entryExists(path));
  // The listing also rules out an ordinary file left behind under another name; "input" was made
  // earlier in this test.
  EXPECT_EQ(listDirectory(dir.pathOf("*"), ListFilter::Plain), Names{"input"});
}

TEST(FileSystem, RemoveFileDeletesOnlyWhatIsThere) {
  ScopedTempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.pathOf("old"), "x"));
  ASSERT_TRUE(writeFileBytes(dir.pathOf("other"), "y"));
  ASSERT_TRUE(testing::makeDirectory(dir.pathOf("folder")));
  EXPECT_TRUE(removeFile(dir.pathOf("old")));
  EXPECT_FALSE(entryExists(dir.pathOf("old")));
  // A second removal reports false: a file that is already gone is not a success. A folder is
  // refused too and stays in place.
  EXPECT_FALSE(removeFile(dir.pathOf("old")));
  EXPECT_FALSE(removeFile(dir.pathOf("folder")));
  EXPECT_TRUE(entryExists(dir.pathOf("folder")));
  EXPECT_EQ(readFileBytes(dir.pathOf("other")), "y");
}

TEST(ByteBuffer, GrowsKeepingItsContentsAndKeepsCapacityWhenCleared) {
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.empty());
  std::string expected;
  // Adds up to 23,890 bytes in pieces of two to five, so the buffer has to grow along the way and
  // carry over what it holds.
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(buffer.append(piece));
    expected += piece;
  }
  EXPECT_EQ(buffer.view(), expected);
  // Capacity comes in whole memory pages, however small the pieces were.
  EXPECT_EQ(buffer.capacity() % pageSize(), 0u);
  // The source lies in the buffer's own memory, so if the memory moves, those bytes must be copied
  // before the old block is given up.
  ASSERT_TRUE(buffer.append(buffer.view().substr(0, 5)));  // from itself, across a growth
  EXPECT_EQ(buffer.view(), expected + expected.substr(0, 5));

  const std::size_t capacity = buffer.capacity();
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.capacity(), capacity);
  // Resizing within the memory already held takes no more, even after clear().
  ASSERT_TRUE(buffer.resize(10));
  EXPECT_EQ(buffer.capacity(), capacity);

  ByteBuffer other(std::move(buffer));
  EXPECT_EQ(other.size(), 10u);
  // The move hands over the memory, leaving the source with none; unlike clear(), it does not keep
  // the capacity there.
  EXPECT_EQ(buffer.capacity(), 0u);
  // Here the memory itself is given back, so data() becomes null, whereas clear() above kept it
  // for reuse.
  other.freeMemory();
  EXPECT_EQ(other.capacity(), 0u);
  EXPECT_EQ(other.data(), nullptr);
}

TEST(ByteBuffer, RefusesWhatCannotBeHad) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.append("keep"));
  // Rounded up to whole pages, either size would wrap around to a small number, so the refusal has
  // to come before such a sum is trusted. The contents must survive both refusals.
  EXPECT_FALSE(buffer.reserve(SIZE_MAX));
  EXPECT_FALSE(buffer.resize(SIZE_MAX - 1));
  EXPECT_EQ(buffer.view(), "keep");
}

TEST(ByteBuffer, SwapExchangesWithoutCopying) {
  ByteBuffer a;
  ByteBuffer b;
  ASSERT_TRUE(a.append("first"));
  // The address is kept to compare after the swap: finding it in `b` shows that the memory changed
  // owner and no bytes were copied.
  const char* memory = a.data();
  swap(a, b);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.view(), "first");
  EXPECT_EQ(b.data(), memory);
}

}  // namespace
}  // namespace quorrin
