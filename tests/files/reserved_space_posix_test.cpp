// Space set aside ahead of a page's writes: taken on a file system that
// allocates on disk, where it spares the writes work, and not on one in
// memory (tmpfs), where it is memory taken at once and costs time. The page
// is unnamed until close, so its space is looked at through the process's
// own descriptors.

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "files/output_file.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;

constexpr std::uint64_t AHEAD = 32 << 20;
constexpr long TMPFS = 0x01021994;

// Bytes allocated to the open file under `folder`, found among this
// process's descriptors; -1 when there is none.
long long allocatedUnder(const std::string& folder) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  long long allocated = -1;
  while (const dirent* entry = ::readdir(fds)) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    if (std::string(target, static_cast<std::size_t>(n)).rfind(folder + "/", 0) != 0) continue;
    struct stat info {};
    if (::stat(link.c_str(), &info) == 0 && S_ISREG(info.st_mode)) allocated = static_cast<long long>(info.st_blocks) * 512;
  }
  ::closedir(fds);
  return allocated;
}

bool inMemory(const std::string& folder) {
  struct statfs info {};
  return ::statfs(folder.c_str(), &info) == 0 && static_cast<long>(info.f_type) == TMPFS;
}

// Whether the file system of `folder` allocates ahead at all.
bool allocatesAhead(const std::string& folder) {
  const std::string probe = folder + "/probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool can = ::fallocate(fd, 0, 0, 4096) == 0;
  ::close(fd);
  ::unlink(probe.c_str());
  return can;
}

class ReservedSpace : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
  }

  ScopedTempDir temp_;
  std::string mounted_;
};

TEST_P(ReservedSpace, IsSetAsideOnDiskAndNotInMemory) {
  ASSERT_TRUE(temp_.valid());
  const bool tmpfs = GetParam();
  std::string folder = temp_.path();
  if (tmpfs) {
    folder = temp_.pathOf("tmpfs");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    mounted_ = folder;
  } else if (inMemory(folder) || !allocatesAhead(folder)) {
    GTEST_SKIP() << "the test's folder is in memory or allocates nothing ahead";
  }
  ASSERT_EQ(inMemory(folder), tmpfs);

  OutputFile page;
  ASSERT_TRUE(page.create(folder + "/page.html"));
  ASSERT_TRUE(page.write("<html>"));
  page.reserve(AHEAD);
  // The large files' writers take turns only where the space is not set aside.
  EXPECT_EQ(page.setAsideTo(AHEAD), !tmpfs);
  EXPECT_FALSE(page.setAsideTo(AHEAD + 1));
  const long long allocated = allocatedUnder(folder);
  ASSERT_GE(allocated, 0) << "the page's descriptor was not found";
  if (tmpfs) {
    EXPECT_LT(allocated, 1 << 20);
  } else {
    EXPECT_GE(allocated, static_cast<long long>(AHEAD));
  }
  ASSERT_TRUE(page.close());
  struct stat info {};
  ASSERT_EQ(::stat((folder + "/page.html").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 6);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ReservedSpace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Tmpfs" : "OnDisk");
                         });

}  // namespace
}  // namespace quorrin
