// POSIX backend of the page: created unnamed or under a hidden temporary,
// written, cut back, and given its name once whole.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/listing_order.h"
#include "files/output_file.h"
#include "files/posix_calls.h"
#include "system/byte_buffer.h"
#include "system/processor_count.h"
#include "system/quiet_thread.h"
#include "system/retry.h"
#include "system/termination.h"

namespace quorrin {

namespace {

const PosixCalls& sys() { return posixCalls(); }

}  // namespace

namespace {

// The hidden temporary name of the page being written, removed when a
// terminating signal ends the run before the page has its name. The action
// runs in the signal handler and only reads what was set before the name was
// made: a fixed buffer, no allocation.
char pendingName[PATH_MAX];
volatile std::sig_atomic_t pendingSet = 0;

void removePendingOnSignal() {
  if (pendingSet) {
    pendingSet = 0;
    ::unlink(pendingName);
  }
}

// Called with the clean-up held, right after the name was made.
void guardPendingName(const std::string& name) {
  if (name.size() >= sizeof pendingName) return;  // cannot happen: create checked it
  std::memcpy(pendingName, name.c_str(), name.size() + 1);
  pendingSet = 1;
}

void releasePendingName() { pendingSet = 0; }

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "/proc/self/fd/N": linking it gives an unnamed file its name without the
// privilege that linkat's AT_EMPTY_PATH needs.
std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

#ifdef O_TMPFILE
// An unnamed file in `directory`, or -1 where the file system (or a missing
// /proc) cannot make one and name it later.
int openUnnamed(const std::string& directory) {
  const int fd = openRetrying(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat own {};
  struct stat viaProc {};
  if (sys().fstat(fd, &own) == 0 && sys().stat(procPathOf(fd).c_str(), &viaProc) == 0 &&
      own.st_dev == viaProc.st_dev && own.st_ino == viaProc.st_ino)
    return fd;
  closeHandle(fd);
  return -1;
}
#endif

// True when `text` is a decimal number without a leading zero, as the
// temporary's name spells its numbers; `value` gets it.
bool parseNumber(std::string_view text, unsigned long long& value) {
  if (text.empty() || text.size() > 19 || text.front() == '0') return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The process that made `name`, when it is a hidden temporary of the page
// whose bare name is `bare` (".<bare>.<pid>-<serial>.tmp", or the short stem
// a long name gets); 0 when it is no such name.
pid_t temporaryOwner(std::string_view name, std::string_view bare) {
  constexpr std::string_view TAIL = ".tmp";
  if (name.size() <= TAIL.size() || name.substr(name.size() - TAIL.size()) != TAIL) return 0;
  name.remove_suffix(TAIL.size());
  const std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return 0;
  unsigned long long serial = 0;
  unsigned long long pid = 0;
  if (!parseNumber(name.substr(dash + 1), serial)) return 0;
  name = name.substr(0, dash);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !parseNumber(name.substr(dot + 1), pid)) return 0;
  const std::string_view stem = name.substr(0, dot);
  const bool ownStem = stem.size() == bare.size() + 1 && stem.front() == '.' && stem.substr(1) == bare;
  // A name too long for a tag beside it was written under the short stem.
  const bool shortStem = stem == ".quorrin" && bare.size() + 8 >= 250;
  if (!ownStem && !shortStem) return 0;
  if (pid < 2 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) return 0;
  return static_cast<pid_t>(pid);
}

// Hidden temporaries of this page that a process killed outright left
// behind (where files cannot be made unnamed, nothing else removes them):
// only names of exactly that form, only regular files of this user, and
// only where the process that made one no longer runs. A process id that
// runs again, whatever process it now is, keeps its temporary until a later
// run finds it gone: a page that is still being written is never removed.
void removeStaleTemporaries(const std::string& page) {
  const std::size_t slash = page.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : page.substr(0, slash));
  const std::string prefix = slash == std::string::npos ? std::string() : page.substr(0, slash + 1);
  const std::string_view bare = std::string_view(page).substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* dir = sys().opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = sys().readdir(dir)) {
    const pid_t owner = temporaryOwner(entry->d_name, bare);
    if (owner == 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // it runs (EPERM: someone else's)
    stale.push_back(prefix + entry->d_name);
  }
  sys().closedir(dir);
  for (const std::string& name : stale) {
    struct stat info {};
    if (sys().lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      sys().unlink(name.c_str());
  }
}

// A dot name beside the page that nothing else uses: listings never yield it.
int openHidden(const std::string& path, std::string& temporary) {
  const std::size_t slash = path.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string bare = slash == std::string::npos ? path : path.substr(slash + 1);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tag(".");
    tag.append(std::to_string(::getpid())).append("-").append(std::to_string(++serial)).append(".tmp");
    // A name the file system would refuse as too long gets a short stem.
    const std::string& stem = bare.size() + tag.size() < 250 ? bare : std::string("quorrin");
    temporary.assign(prefix).append(".").append(stem).append(tag);
    if (temporary.size() >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Where `path`, a symbolic link (`info` is its lstat), points when the end of
// its chain of links does not exist: the name the page is published under.
// False for anything else (a link to an existing entry, a loop, a chain too
// long to follow, a target that names a directory), which is then written
// through as it always was.
bool danglingTarget(const std::string& path, const struct stat& info, std::string& target) {
  if (!S_ISLNK(info.st_mode)) return false;
  struct stat followed {};
  if (sys().stat(path.c_str(), &followed) == 0 || errno != ENOENT) return false;
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    char link[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
    const std::string_view points(link, static_cast<std::size_t>(length));
    if (points.back() == '/') return false;
    current = points.front() == '/' ? std::string(points) : directoryOf(current) + "/" + std::string(points);
    struct stat next {};
    if (sys().lstat(current.c_str(), &next) != 0) {
      if (errno != ENOENT) return false;
      target = current;
      return true;
    }
    if (!S_ISLNK(next.st_mode)) return false;  // it appeared meanwhile
  }
  return false;
}

// Gives the whole page its name; never replaces an entry that appeared there
// since the page was created.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (sys().renameNoReplace(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link refuses an existing name too.
  if (sys().link(from.c_str(), to.c_str()) == 0) {
    sys().unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // No hard links either (FAT and kin): a last look, then a plain rename.
  struct stat info {};
  if (sys().lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return sys().rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ >= 0) closeHandle(static_cast<int>(handle_));
  if (!temporary_.empty()) {
    sys().unlink(temporary_.c_str());
    releasePendingName();
  }
}

bool OutputFile::fail(long error) {
  if (!failed_) error_ = error;
  failed_ = true;
  return false;
}

std::string OutputFile::failureReason() const {
  if (!failed_) return {};
  return std::strerror(error_ != 0 ? static_cast<int>(error_) : EIO);
}

namespace {

int standardOutputAside = -1;  // the standard output as it was, once set aside

}  // namespace

bool setStandardOutputAside() {
  if (standardOutputAside >= 0) return true;
  const int kept = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) return false;
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    closeHandle(kept);
    return false;
  }
  standardOutputAside = kept;
  return true;
}

void OutputFile::closeAndForget() {
  if (handle_ >= 0) closeHandle(static_cast<int>(handle_));
  if (!temporary_.empty()) {
    sys().unlink(temporary_.c_str());
    releasePendingName();
  }
  handle_ = -1;
  path_.clear();
  temporary_.clear();
  unnamed_ = false;
  takeBack_ = false;
  failed_ = false;
  error_ = 0;
  written_ = 0;
  reserved_ = 0;
  reserveTried_ = false;
  reserveRefused_ = false;
}

bool OutputFile::openStandardOutput() {
  closeAndForget();
  keepFileSizeLimitFromKilling();
  // A descriptor of its own, so closing the page leaves the stream's own
  // descriptor as it was.
  const int fd = fcntl(standardOutputAside >= 0 ? standardOutputAside : STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return fail(errno);
  handle_ = fd;
  return true;
}

bool OutputFile::create(const std::string& path) {
  closeAndForget();
  // A page that outgrows the file-size limit must fail like a full disk,
  // not end the process.
  keepFileSizeLimitFromKilling();
  addCleanUp(CleanUpStage::Files, removePendingOnSignal);
  try {
    path_ = path;
    struct stat existing {};
    int fd = -1;
    // A link that dangles is no page to write through: the page is made
    // whole where it points, and the link then leads to it.
    if (sys().lstat(path.c_str(), &existing) == 0 && !danglingTarget(path, existing, path_)) {
      // Written through the name that is there, as it always was.
      fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } else {
#ifdef O_TMPFILE
      fd = openUnnamed(directoryOf(path_));
      unnamed_ = fd >= 0;
#endif
      if (fd < 0) {
        // A signal between the name's creation and its guard would leave
        // the name behind: held off until the guard is in place.
        removeStaleTemporaries(path_);
        int error = 0;
        {
          const CleanUpHeld held;
          fd = openHidden(path_, temporary_);
          error = errno;
          if (fd < 0) temporary_.clear();
          else guardPendingName(temporary_);
        }
        errno = error;
      }
    }
    if (fd < 0) {
      const int error = errno;
      path_.clear();
      return fail(error);
    }
    handle_ = fd;
    // Only a regular file made or emptied here may be removed by discard: a
    // link to a device, or the device itself, is the user's and stays.
    struct stat info {};
    if (sys().fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      device_ = static_cast<std::uint64_t>(info.st_dev);
      inode_ = static_cast<std::uint64_t>(info.st_ino);
      takeBack_ = true;
    } else {
      path_.clear();
    }
  } catch (const std::bad_alloc&) {
    // Could never be named or removed again, so never taken as whole.
    path_.clear();
    return fail(ENOMEM);
  }
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (failed_) return false;
  if (handle_ < 0) return fail(EBADF);
  const int fd = static_cast<int>(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retryInterrupted([&] { return sys().write(fd, bytes.data() + done, bytes.size() - done); });
    // A full disk, a quota, an I/O error; a write of nothing counts as one.
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool OutputFile::writeAt(std::uint64_t offset, std::string_view bytes, long& error) const {
  error = 0;
  if (handle_ < 0 || !takeBack_) {
    error = EBADF;
    return false;
  }
  const int fd = static_cast<int>(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const off_t at = static_cast<off_t>(offset + done);
    const ssize_t n =
        retryInterrupted([&] { return sys().pwrite(fd, bytes.data() + done, bytes.size() - done, at); });
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void OutputFile::failWith(long error) { fail(error); }

bool OutputFile::moveTo(std::uint64_t offset) {
  if (failed_) return false;
  if (handle_ < 0) return fail(EBADF);
  if (sys().lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return fail(errno);
  written_ = offset;
  return true;
}

void OutputFile::reserve(std::uint64_t end) {
#ifdef __linux__
  // Space allocated ahead spares the writes the file system's allocation
  // work. Only the unnamed page: nobody sees its size before it is cut back.
  if (failed_ || !unnamed_ || reserveRefused_ || handle_ < 0 || end <= reserved_ || end <= written_) return;
  reserveTried_ = true;
  const off_t from = static_cast<off_t>(std::max(written_, reserved_));
  if (::fallocate(static_cast<int>(handle_), 0, from, static_cast<off_t>(end) - from) == 0) {
    reserved_ = end;
  } else if (errno == EOPNOTSUPP || errno == ENOSYS) {
    reserveRefused_ = true;
  }
  // Any other failure (a full disk, the file-size limit) shows at the writes.
#else
  (void)end;
#endif
}

bool OutputFile::takeBack(std::uint64_t length) {
  if (failed_) return false;
  if (handle_ < 0 || !takeBack_) return fail(EBADF);
  const int fd = static_cast<int>(handle_);
  if (sys().ftruncate(fd, static_cast<off_t>(length)) != 0) return fail(errno);
  if (sys().lseek(fd, static_cast<off_t>(length), SEEK_SET) < 0) return fail(errno);
  written_ = length;
  reserved_ = std::min(reserved_, length);
  return true;
}

bool OutputFile::close() {
  if (handle_ < 0) return fail(EBADF);
  const int fd = static_cast<int>(handle_);
  if (!failed_ && unnamed_) {
    if (path_.empty()) return fail(ENOMEM);
    // Space set aside past the last write goes before the page is seen.
    if (reserveTried_ && sys().ftruncate(fd, static_cast<off_t>(written_)) != 0) return fail(errno);
    // Named while still open: the descriptor is what /proc's entry links to.
    if (sys().linkat(AT_FDCWD, procPathOf(fd).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return fail(errno);
    unnamed_ = false;  // from here on, removing the page means removing the name
  }
  // Written straight to the descriptor: nothing is buffered here, and close
  // reports what a remote file system deferred.
  handle_ = -1;
  if (!closeHandle(fd)) return fail(errno);
  if (!failed_ && !temporary_.empty()) {
    if (!renameNoReplace(temporary_, path_)) return fail(errno);
    temporary_.clear();
    releasePendingName();
  }
  return !failed_;
}

void OutputFile::discard() {
  if (handle_ >= 0) {
    // Emptied first: when the page was written through a link, only the
    // link's name is removed below, and its target must not look whole.
    if (!path_.empty() && temporary_.empty() && !unnamed_ &&
        sys().ftruncate(static_cast<int>(handle_), 0) != 0) {
      // Nothing more to do: the page is failed already, and removed below.
    }
    closeHandle(static_cast<int>(handle_));
  }
  handle_ = -1;
  if (!temporary_.empty()) {
    sys().unlink(temporary_.c_str());
    temporary_.clear();
    releasePendingName();
  } else if (!unnamed_ && !path_.empty()) {
    // The name must still be this page, not a link or a file put there since.
    struct stat info {};
    if (sys().lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_dev) == device_ && static_cast<std::uint64_t>(info.st_ino) == inode_)
      sys().unlink(path_.c_str());
  }
  // An unnamed page vanishes with its descriptor.
  unnamed_ = false;
  path_.clear();
  if (!failed_) fail(ECANCELED);
}

bool isHiddenFile(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view bare = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (bare.empty() || bare.front() != '.' || bare == "." || bare == "..") return false;
  try {
    struct stat info {};
    const std::string name(path);
    // A dangling link counts too: creating the page would write through it.
    if (sys().stat(name.c_str(), &info) != 0) return sys().lstat(name.c_str(), &info) == 0;
    return !S_ISDIR(info.st_mode);
  } catch (const std::bad_alloc&) {
    return true;  // ask rather than empty a file unseen
  }
}

bool removeFile(const std::string& path) { return sys().unlink(path.c_str()) == 0; }

}  // namespace quorrin
