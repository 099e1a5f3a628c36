// The encoder meets what only POSIX has: FIFOs, dangling links, names that
// hold wildcards, sparse files of 4 GiB and files that end before their length.

#include "page/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/streamed_uri.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::writeFileBytes;

class EncodePosixFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  testing::ScopedTempDir dir;
};

TEST_F(EncodePosixFile, RefusedFilesSayWhy) {
  ASSERT_TRUE(writeFileBytes(".hidden.png", "abc"));
  ASSERT_EQ(::mkfifo("fifo.png", 0666), 0);
  ASSERT_EQ(::symlink("gone", "dangling.png"), 0);
  ASSERT_EQ(::mkdir("folder.png", 0777), 0);
  // A name holding a wildcard must be an ordinary file itself, not merely
  // match one.
  ASSERT_TRUE(writeFileBytes("a*b.png", "abc"));
  ASSERT_EQ(::chmod("a*b.png", 0444), 0);
  ASSERT_TRUE(writeFileBytes("axb.png", "abc"));
  ASSERT_TRUE(writeFileBytes("secret.png", "abc"));
  ASSERT_EQ(::chmod("secret.png", 0200), 0);  // writable, so listed, but unreadable but for root

  const std::pair<const char*, const char*> cases[] = {
      {".hidden.png", "Not an ordinary file"},
      {"fifo.png", "Not an ordinary file"},
      {"folder.png", "Not an ordinary file"},
      {"dangling.png", "No such file or directory"},
      {"a*b.png", "Not an ordinary file"},
      {"secret.png", ::geteuid() == 0 ? nullptr : "Permission denied"},
  };
  for (const auto& [name, reason] : cases) {
    if (reason == nullptr) continue;
    for (const UriEncoding hexMode : {UriEncoding::Base64, UriEncoding::PercentHex}) {
      const testing::StreamedUri got = testing::streamUri(name, hexMode);
      EXPECT_FALSE(got.opened) << name;
      EXPECT_EQ(got.reason, reason) << name;
    }
  }
}

TEST_F(EncodePosixFile, AWildcardNameThatIsAnOrdinaryFileEncodes) {
  ASSERT_TRUE(writeFileBytes("a?b.png", "a"));
  EXPECT_EQ(testing::streamUri("a?b.png", UriEncoding::Base64).uri, "data:image/png;base64,YQ==");
}

TEST_F(EncodePosixFile, RefusesAFileOfFourGibibytes) {
  const int fd = ::open("huge.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{1} << 32)) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "this file system holds no 4 GiB file";
  const testing::StreamedUri got = testing::streamUri("huge.bin", UriEncoding::Base64);
  EXPECT_FALSE(got.opened);
  EXPECT_EQ(got.reason, "File too large");
}

TEST_F(EncodePosixFile, AFileEndingBeforeItsLengthIsNotPadded) {
  // A file under /sys claims a page of length and delivers a few bytes.
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
      static_cast<off_t>(testing::readFileBytes(path).size()) >= info.st_size)
    GTEST_SKIP() << "no writable-looking file here reports more bytes than it holds";
  const testing::StreamedUri got = testing::streamUri(path, UriEncoding::Base64);
  EXPECT_TRUE(got.opened);
  EXPECT_FALSE(got.written);
  EXPECT_FALSE(got.reason.empty());  // the file failed, not the sink
  EXPECT_EQ(got.reason, "File changed while it was read");
}

}  // namespace
}  // namespace quorrin
