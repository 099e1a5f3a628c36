/*
 * Implements the temporary directory and its file helpers on plain POSIX calls. The path that
 * mkdtemp yields is kept in `path_`, and an empty `path_` stands for a directory that was not
 * made. `enter` notes the old working directory in `previousCwd_`, and the destructor goes back
 * there before it removes the tree. The free functions take a path as given, so after `enter` a
 * bare name lands in the temporary directory.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quorrin::testing {

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/quorrin-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in a NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

ScopedTempDir::~ScopedTempDir() {
  if (!previousCwd_.empty()) {
    // Leaving before removal: a directory in use is still removed on POSIX,
    // but the next test must not start inside a deleted directory.
    [[maybe_unused]] const int rc = ::chdir(previousCwd_.c_str());
  }
  if (path_.empty()) return;
  std::error_code error;
  // Read-only sub-directories would stop the removal of their entries.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // `is_directory` follows links, so without the second test a link would have the permissions
    // of its target changed, perhaps outside this tree.
    if (it->is_directory(error) && !it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

std::string ScopedTempDir::pathOf(std::string_view name) const {
  std::string out = path_;
  out += '/';
  out += name;
  return out;
}

bool ScopedTempDir::enter() {
  if (path_.empty()) return false;
  // Only the first call saves the directory; a second would record the temporary one as the place
  // to return to.
  if (previousCwd_.empty()) {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return false;
    previousCwd_ = cwd.string();
  }
  return ::chdir(path_.c_str()) == 0;
}

bool writeFileBytes(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is repeated for the same range, while a short one moves `done` on.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The close comes first in the condition so that the descriptor is released after a failed write
  // too.
  return ::close(fd) == 0 && ok;
}

std::string readFileBytes(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool entryExists(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, so a dangling link counts as present.
  return ::lstat(path.c_str(), &info) == 0;
}

bool makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool makeReadOnly(const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; }

std::string makeHiddenFile(const std::string& directory, const std::string& name, std::string_view bytes) {
  const std::string hidden = "." + name;
  const std::string path = directory.empty() ? hidden : directory + "/" + hidden;
  return writeFileBytes(path, bytes) ? hidden : std::string();
}

}  // namespace quorrin::testing
