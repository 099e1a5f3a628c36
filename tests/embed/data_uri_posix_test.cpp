// The encoder meets what only POSIX has: FIFOs, dangling links, names that
// hold wildcards, sparse files of 4 GiB and files that end before their length.

#include "embed/data_uri.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::writeFileBytes;

class EncodePosixFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  testing::ScopedTempDir dir;
  EmbeddedFile pair;
};

TEST_F(EncodePosixFile, FailuresLeaveThePairAsItWas) {
  ASSERT_TRUE(writeFileBytes("good.png", "abc"));
  ASSERT_TRUE(writeFileBytes(".hidden.png", "abc"));
  ASSERT_EQ(::mkfifo("fifo.png", 0666), 0);
  ASSERT_EQ(::symlink("gone", "dangling.png"), 0);
  // A name holding a wildcard must be an ordinary file itself, not merely
  // match one.
  ASSERT_TRUE(writeFileBytes("a*b.png", "abc"));
  ASSERT_EQ(::chmod("a*b.png", 0444), 0);
  ASSERT_TRUE(writeFileBytes("axb.png", "abc"));

  for (const char* name : {".hidden.png", "fifo.png", "dangling.png", "a*b.png"}) {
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

TEST_F(EncodePosixFile, AWildcardNameThatIsAnOrdinaryFileEncodes) {
  ASSERT_TRUE(writeFileBytes("a?b.png", "a"));
  ASSERT_EQ(encodeFile(pair, "a?b.png", 0), 1);
  EXPECT_EQ(pair.dataUri.view(), "data:image/png;base64,YQ==");
}

TEST_F(EncodePosixFile, RefusesAFileOfFourGibibytes) {
  const int fd = ::open("huge.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{1} << 32)) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "this file system holds no 4 GiB file";
  EXPECT_EQ(encodeFile(pair, "huge.bin", 0), 0);
  EXPECT_TRUE(pair.dataUri.empty());
}

TEST_F(EncodePosixFile, AFileEndingBeforeItsLengthIsNotPadded) {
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
