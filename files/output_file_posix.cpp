// POSIX backend of the page: created unnamed or under a hidden temporary,
// written, cut back, and given its name once whole.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "files/listing_order.h"
#include "files/output_file.h"
#include "files/posix_calls.h"
#include "files/temporary_name.h"
#include "system/byte_buffer.h"
#include "system/processor_count.h"
#include "system/quiet_thread.h"
#include "system/retry.h"
#include "system/standard_streams.h"
#include "system/termination.h"
#include "text/path_parts.h"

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

std::string directoryOf(const std::string& path) { return std::string(quorrin::directoryOf(path)); }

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

// The process that made `name`, when it is a hidden temporary of the page
// whose bare name is `bare`; 0 when it is no such name.
pid_t temporaryOwner(std::string_view name, std::string_view bare) {
  const unsigned long long pid = quorrin::temporaryOwner(name, bare, bare.size() + 8 >= 250);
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
  const std::string directory = directoryOf(page);
  const std::string prefix(prefixOf(page));
  const std::string_view bare = bareNameOf(page);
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

// The hidden temporary name `serial` beside the page: a dot name, which
// listings never yield.
bool hiddenName(const std::string& path, unsigned serial, std::string& temporary) {
  const std::string prefix(prefixOf(path));
  const std::string bare(bareNameOf(path));
  std::string tag(".");
  tag.append(std::to_string(::getpid())).append("-").append(std::to_string(serial)).append(".tmp");
  // A name the file system would refuse as too long gets a short stem.
  const std::string& stem = bare.size() + tag.size() < 250 ? bare : std::string("quorrin");
  temporary.assign(prefix).append(".").append(stem).append(tag);
  if (temporary.size() < PATH_MAX) return true;
  errno = ENAMETOOLONG;
  return false;
}

unsigned hiddenSerial = 0;

// A dot name beside the page that nothing else uses, made as a new file.
int openHidden(const std::string& path, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!hiddenName(path, ++hiddenSerial, temporary)) return -1;
    const int fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the unnamed file `fd` a dot name beside the page that nothing else
// uses, from which one rename puts it in the old page's place.
bool linkHidden(int fd, const std::string& path, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!hiddenName(path, ++hiddenSerial, temporary)) break;
    if (sys().linkat(AT_FDCWD, procPathOf(fd).c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temporary.clear();
  errno = error;
  return false;
}

// The name at the end of `path`'s chain of links: the first that is no link,
// or that does not exist. False for a loop, a chain too long to follow, or a
// link whose text names a directory ("x/").
bool chainEnd(const std::string& path, std::string& end) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (sys().lstat(current.c_str(), &info) != 0 && errno != ENOENT) return false;
    if (!S_ISLNK(info.st_mode)) {
      end = current;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
    const std::string_view points(link, static_cast<std::size_t>(length));
    if (points.back() == '/') return false;
    current = points.front() == '/' ? std::string(points) : directoryOf(current) + "/" + std::string(points);
  }
  return false;
}

// How a page is published at a name.
enum class Destination {
  New,      // nothing there: made unnamed (or hidden) and named once whole
  Replace,  // a regular file: the whole new page takes its place in one rename
  Through,  // a device, a FIFO, a directory, or what cannot be told: written through the name
};

// How a page of `path` is published, and `target`, the name it is published
// under: where the chain of links ends, so that the links stay.
Destination destinationOf(const std::string& path, std::string& target) {
  target = path;
  struct stat info {};
  if (sys().lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Destination::New : Destination::Through;
  if (S_ISREG(info.st_mode)) return Destination::Replace;
  if (!S_ISLNK(info.st_mode)) return Destination::Through;
  struct stat followed {};
  const bool there = sys().stat(path.c_str(), &followed) == 0;
  if ((!there && errno != ENOENT) || (there && !S_ISREG(followed.st_mode))) return Destination::Through;
  std::string end;
  struct stat atEnd {};
  if (!chainEnd(path, end)) return Destination::Through;
  const bool endThere = sys().lstat(end.c_str(), &atEnd) == 0;
  if (!there) {
    // A link that dangles: the page is made whole where it points.
    if (endThere || errno != ENOENT) return Destination::Through;
    target = end;
    return Destination::New;
  }
  // The text of a link need not lead to the file it opens (a /proc link to
  // a file deleted since): such a file is written through the link.
  if (!endThere || !S_ISREG(atEnd.st_mode) || atEnd.st_dev != followed.st_dev || atEnd.st_ino != followed.st_ino)
    return Destination::Through;
  target = end;
  return Destination::Replace;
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

// Puts the whole page in the place of the old one, held open as `old`, in
// one step; never replaces anything else that was put there meanwhile (held,
// the old file's identity can go to no new file).
bool renameOver(const std::string& from, const std::string& to, int old) {
  struct stat info {};
  struct stat held {};
  if (sys().lstat(to.c_str(), &info) != 0) return errno == ENOENT && renameNoReplace(from, to);
  if (old < 0 || sys().fstat(old, &held) != 0 || !S_ISREG(info.st_mode) || info.st_dev != held.st_dev ||
      info.st_ino != held.st_ino) {
    errno = EEXIST;
    return false;
  }
  return sys().rename(from.c_str(), to.c_str()) == 0;
}

// The old page, held for renameOver; -1 when it cannot be opened.
int holdOld(const std::string& path) {
#ifdef O_PATH
  return openRetrying(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
  return openRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
}

// The largest buffer a pipe may be given without privilege; the kernel's
// default limit where /proc does not say.
int pipeLimit() {
  int limit = 1 << 20;
  const int fd = openRetrying("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return limit;
  char text[32] = {};
  const ssize_t n = retryInterrupted([&] { return ::read(fd, text, sizeof text - 1); });
  closeHandle(fd);
  if (n > 0) {
    const long long read = std::strtoll(text, nullptr, 10);
    if (read > 0) limit = static_cast<int>(std::min<long long>(read, INT_MAX));
  }
  return limit;
}

// A page written into a pipe goes at the reader's pace in as many wake-ups
// as the buffer is small: 512 MiB into `| cat` took a third of the time
// with 1 MiB rather than the default 64 KiB. The buffer is grown as far as
// the system lets this user, halving on each refusal (EPERM past the limit
// or the user's share of pipe memory, EBUSY, ENOMEM); the page goes through
// whatever buffer it is left with, so a refusal is no failure.
void growPipe(int fd) {
#ifdef F_GETPIPE_SZ
  const int now = ::fcntl(fd, F_GETPIPE_SZ);
  if (now <= 0) return;
  for (int size = pipeLimit(); size > now; size /= 2) {
    if (sys().setPipeSize(fd, size) >= 0) return;
    if (errno != EPERM && errno != EBUSY && errno != ENOMEM) return;
  }
#else
  (void)fd;
#endif
}

// A file system in memory (tmpfs): space set aside there is memory taken
// at once, with nothing spared at the writes: a 512 MiB page took 3 to 6%
// more processor time with it, its bare writes 15% more.
bool inMemory(int fd) {
#ifdef __linux__
  constexpr decltype(statfs::f_type) TMPFS = 0x01021994;  // TMPFS_MAGIC
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && info.f_type == TMPFS;
#else
  (void)fd;
  return false;
#endif
}

bool isPipe(int fd) {
  struct stat info {};
  return sys().fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ >= 0) closeHandle(static_cast<int>(handle_));
  letOldGo();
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

void OutputFile::letOldGo() {
  if (old_ >= 0) closeHandle(static_cast<int>(old_));
  old_ = -1;
}

void OutputFile::closeAndForget() {
  if (handle_ >= 0) closeHandle(static_cast<int>(handle_));
  letOldGo();
  if (!temporary_.empty()) {
    sys().unlink(temporary_.c_str());
    releasePendingName();
  }
  handle_ = -1;
  path_.clear();
  temporary_.clear();
  unnamed_ = false;
  replacing_ = false;
  deferred_ = false;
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
  // What took its place at start is the null device: no page goes there.
  if (standardOutputWasClosed()) return fail(EBADF);
  // A descriptor of its own, so closing the page leaves the stream's own
  // descriptor as it was.
  const int fd = fcntl(standardOutputAside >= 0 ? standardOutputAside : STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return fail(errno);
  handle_ = fd;
  if (isPipe(fd)) growPipe(fd);
  return true;
}

bool OutputFile::create(const std::string& path) {
  closeAndForget();
  // A page that outgrows the file-size limit must fail like a full disk,
  // not end the process.
  keepFileSizeLimitFromKilling();
  addCleanUp(CleanUpStage::Files, removePendingOnSignal);
  try {
    Destination destination = destinationOf(path, path_);
    int fd = -1;
    if (destination != Destination::Through) {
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
      // A folder that takes no new name: an old page there is written
      // through, as it always was.
      if (fd < 0 && destination == Destination::Replace && (errno == EACCES || errno == EPERM))
        destination = Destination::Through;
      replacing_ = fd >= 0 && destination == Destination::Replace;
      if (replacing_) old_ = holdOld(path_);
    }
    if (destination == Destination::Through) {
      path_ = path;
      struct stat info {};
      // A FIFO is opened at the first write: its reader is waited for only
      // when there is something to read.
      if (sys().stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        if (::access(path.c_str(), W_OK) != 0) return fail(errno);
        deferred_ = true;
        return true;
      }
      fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (fd < 0) {
      const int error = errno;
      path_.clear();
      return fail(error);
    }
    adopt(fd);
  } catch (const std::bad_alloc&) {
    // Could never be named or removed again, so never taken as whole.
    path_.clear();
    return fail(ENOMEM);
  }
  return true;
}

void OutputFile::adopt(int fd) {
  handle_ = fd;
  // Only a regular file made or emptied here may be removed by discard: a
  // link to a device, or the device itself, is the user's and stays.
  struct stat info {};
  if (sys().fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    device_ = static_cast<std::uint64_t>(info.st_dev);
    inode_ = static_cast<std::uint64_t>(info.st_ino);
    takeBack_ = true;
    reserveRefused_ = inMemory(fd);
  } else {
    path_.clear();
    if (S_ISFIFO(info.st_mode)) growPipe(fd);
  }
}

bool OutputFile::openDeferred() {
  deferred_ = false;
  const int fd = openRetrying(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(errno);
  adopt(fd);
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (failed_) return false;
  if (handle_ < 0 && deferred_ && !openDeferred()) return false;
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
  if (handle_ < 0 && deferred_ && !failed_) openDeferred();
  if (handle_ < 0) return fail(EBADF);
  const int fd = static_cast<int>(handle_);
  if (!failed_ && unnamed_) {
    if (path_.empty()) return fail(ENOMEM);
    // Space set aside past the last write goes before the page is seen.
    if (reserveTried_ && sys().ftruncate(fd, static_cast<off_t>(written_)) != 0) return fail(errno);
    if (replacing_) {
      // A link cannot replace the old page; a rename from a hidden name can.
      const CleanUpHeld held;
      if (!linkHidden(fd, path_, temporary_)) return fail(errno);
      guardPendingName(temporary_);
    } else if (sys().linkat(AT_FDCWD, procPathOf(fd).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      // Named while still open: the descriptor is what /proc's entry links to.
      return fail(errno);
    }
    unnamed_ = false;  // from here on, removing the page means removing the name
  }
  // Written straight to the descriptor: nothing is buffered here, and close
  // reports what a remote file system deferred.
  handle_ = -1;
  if (!closeHandle(fd)) return fail(errno);
  if (!failed_ && !temporary_.empty()) {
    const bool named = replacing_ ? renameOver(temporary_, path_, static_cast<int>(old_))
                                  : renameNoReplace(temporary_, path_);
    if (!named) return fail(errno);
    temporary_.clear();
    releasePendingName();
  }
  letOldGo();
  return !failed_;
}

void OutputFile::discard() {
  if (handle_ >= 0) {
    // Emptied first: when the page was written through a link, only the
    // link's name is removed below, and its target must not look whole.
    if (!path_.empty() && temporary_.empty() && !unnamed_ && !replacing_ &&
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
  } else if (!unnamed_ && !replacing_ && !path_.empty()) {
    // The name must still be this page, not a link or a file put there since.
    struct stat info {};
    if (sys().lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_dev) == device_ && static_cast<std::uint64_t>(info.st_ino) == inode_)
      sys().unlink(path_.c_str());
  }
  // An unnamed page vanishes with its descriptor; an old page it was to
  // replace stays as it was.
  letOldGo();
  unnamed_ = false;
  replacing_ = false;
  deferred_ = false;
  path_.clear();
  if (!failed_) fail(ECANCELED);
}

bool isHiddenFile(std::string_view path) {
  const std::string_view bare = bareNameOf(path);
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

bool removeReplaceable(const std::string& path) {
  try {
    std::string target;
    return destinationOf(path, target) == Destination::Replace && removeFile(target);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool standardOutputIdentity(FileIdentity& identity) {
  struct stat info {};
  if (sys().fstat(standardOutputAside >= 0 ? standardOutputAside : STDOUT_FILENO, &info) != 0) return false;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

namespace {

// The absolute name under which a page of `path`, which does not exist,
// would be made; empty when its folder does not exist either.
std::string madeAt(const std::string& path) {
  std::string end;
  if (!chainEnd(path, end)) return {};
  char folder[PATH_MAX];
  if (::realpath(directoryOf(end).c_str(), folder) == nullptr) return {};
  return std::string(folder) + "/" + std::string(bareNameOf(end));
}

}  // namespace

bool sameDestination(const std::string& first, const std::string& second) {
  try {
    FileIdentity one;
    FileIdentity other;
    const bool oneThere = identityOf(first, one);
    const bool otherThere = identityOf(second, other);
    if (oneThere || otherThere) return oneThere && otherThere && one.sameFile(other);
    const std::string made = madeAt(first);
    return !made.empty() && made == madeAt(second);
  } catch (const std::bad_alloc&) {
    return first == second;
  }
}

}  // namespace quorrin
