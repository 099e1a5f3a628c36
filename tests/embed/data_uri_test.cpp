#include "embed/data_uri.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reference_encoders.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::writeFileBytes;
using testing::referenceBase64;
using testing::referenceHex;

// Encoding works on files of the current directory, a fresh one per test.
class EncodeFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  ScopedTempDir dir;
  EmbeddedFile pair;
};

TEST_F(EncodeFile, WorkedExamples) {
  ASSERT_TRUE(writeFileBytes("abc.txt", "abc"));
  ASSERT_TRUE(writeFileBytes("My Photo.PNG", "abc"));
  struct Case {
    const char* name;
    int hexMode;
    const char* variable;
    const char* uri;
  };
  const Case cases[] = {
      {"abc.txt", 0, "jsFileAbctxt", "data:text/html;base64,YWJj"},
      {"abc.txt", 2, "jsFileAbctxt", "data:text/html,%61%62%63"},
      {"My Photo.PNG", 0, "jsFileMyphotopng", "data:image/png;base64,YWJj"},
      {"My Photo.PNG", 1, "jsFileMyphotopng", "data:image/png,%61%62%63"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(encodeFile(pair, c.name, c.hexMode), 1) << c.name;
    EXPECT_EQ(pair.variableName, c.variable);
    EXPECT_EQ(pair.dataUri.view(), c.uri);
    pair.release();
    EXPECT_TRUE(pair.variableName.empty());
    EXPECT_TRUE(pair.dataUri.empty());
  }
  pair.release();  // an empty pair stays empty
  EXPECT_TRUE(pair.dataUri.empty());
}

TEST_F(EncodeFile, EmbedsEveryByteOfLargeAndBinaryFiles) {
  std::mt19937 random(7);
  std::string big(2'500'001, '\0');
  for (char& c : big) c = static_cast<char>(random() & 0xFF);
  ASSERT_TRUE(writeFileBytes("big.bin", big));
  ASSERT_TRUE(writeFileBytes("zeros", std::string(3, '\0')));

  ASSERT_EQ(encodeFile(pair, "big.bin", 0), 1);
  EXPECT_TRUE(pair.dataUri.view() == "data:text/html;base64," + referenceBase64(big));
  // Not released: a second success replaces both strings.
  ASSERT_EQ(encodeFile(pair, "zeros", 0), 1);
  EXPECT_EQ(pair.dataUri.view(), "data:text/html;base64,AAAA");
  EXPECT_EQ(pair.variableName, "jsFileZeros");
  pair.release();
  ASSERT_EQ(encodeFile(pair, "big.bin", 2), 1);
  EXPECT_TRUE(pair.dataUri.view() == "data:text/html," + referenceHex(big));
}

TEST_F(EncodeFile, FailuresLeaveThePairAsItWas) {
  ASSERT_TRUE(writeFileBytes("good.png", "abc"));
  ASSERT_TRUE(writeFileBytes("empty.png", ""));
  ASSERT_TRUE(writeFileBytes("locked.png", "abc"));
  ASSERT_EQ(::chmod("locked.png", 0444), 0);
  ASSERT_TRUE(writeFileBytes(".hidden.png", "abc"));
  ASSERT_EQ(::mkdir("folder.png", 0777), 0);
  ASSERT_EQ(::mkfifo("fifo.png", 0666), 0);
  ASSERT_EQ(::symlink("gone", "dangling.png"), 0);
  // A name holding a wildcard must be an ordinary file itself, not merely
  // match one.
  ASSERT_TRUE(writeFileBytes("a*b.png", "abc"));
  ASSERT_EQ(::chmod("a*b.png", 0444), 0);
  ASSERT_TRUE(writeFileBytes("axb.png", "abc"));

  for (const char* name : {"empty.png", "locked.png", ".hidden.png", "folder.png", "fifo.png",
                           "dangling.png", "absent.png", "a*b.png"}) {
    for (const int hexMode : {0, 2}) {
      ASSERT_EQ(encodeFile(pair, "good.png", 0), 1);
      EXPECT_EQ(encodeFile(pair, name, hexMode), 0) << name;
      EXPECT_EQ(pair.variableName, "jsFileGoodpng") << name;
      EXPECT_EQ(pair.dataUri.view(), "data:image/png;base64,YWJj") << name;
      pair.release();
      EXPECT_EQ(encodeFile(pair, name, hexMode), 0) << name;
      EXPECT_TRUE(pair.variableName.empty()) << name;
      EXPECT_TRUE(pair.dataUri.empty()) << name;
    }
  }
}

TEST_F(EncodeFile, AWildcardNameThatIsAnOrdinaryFileEncodes) {
  ASSERT_TRUE(writeFileBytes("a?b.png", "a"));
  ASSERT_EQ(encodeFile(pair, "a?b.png", 0), 1);
  EXPECT_EQ(pair.dataUri.view(), "data:image/png;base64,YQ==");
}

TEST_F(EncodeFile, RefusesAFileOfFourGibibytes) {
  const int fd = ::open("huge.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{1} << 32)) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "this file system holds no 4 GiB file";
  EXPECT_EQ(encodeFile(pair, "huge.bin", 0), 0);
  EXPECT_TRUE(pair.dataUri.empty());
}

TEST_F(EncodeFile, AFileEndingBeforeItsLengthIsNotPadded) {
  // A file under /sys claims a page of length and delivers a few bytes.
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
      static_cast<off_t>(testing::readFileBytes(path).size()) >= info.st_size)
    GTEST_SKIP() << "no writable-looking file here reports more bytes than it holds";
  EXPECT_EQ(encodeFile(pair, path, 0), 0);
  EXPECT_TRUE(pair.dataUri.empty());
}

}  // namespace
}  // namespace quorrin
