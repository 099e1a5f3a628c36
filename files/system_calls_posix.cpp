// The table of the POSIX backend's system calls, and the two calls that
// every part of it makes alike.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/input_file.h"
#include "files/listing_order.h"
#include "files/posix_calls.h"
#include "system/byte_buffer.h"
#include "system/processor_count.h"
#include "system/quiet_thread.h"
#include "system/retry.h"
#include "system/termination.h"

namespace quorrin {

const PosixCalls& systemPosixCalls() {
  static const PosixCalls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::readv,
      ::write,
      ::preadv,
      ::pwrite,
      ::fstat,
      ::stat,
      ::lstat,
      ::close,
      ::unlink,
      ::ftruncate,
      ::lseek,
      ::linkat,
      ::link,
      ::rename,
      [](const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
        errno = EINVAL;
        return -1;
#endif
      },
      ::opendir,
      ::readdir,
      ::closedir,
      [](int fd, int bytes) {
#ifdef F_SETPIPE_SZ
        return ::fcntl(fd, F_SETPIPE_SZ, bytes);
#else
        (void)fd;
        (void)bytes;
        errno = EINVAL;
        return -1;
#endif
      },
  };
  return calls;
}

PosixCalls& posixCalls() {
  static PosixCalls calls = systemPosixCalls();
  return calls;
}

int openRetrying(const char* path, int flags, mode_t mode) {
  return retryInterrupted([&] { return posixCalls().open(path, flags, mode); });
}

// Never retried: on Linux the descriptor is gone even when close reports EINTR.
bool closeHandle(int fd) { return posixCalls().close(fd) == 0; }

}  // namespace quorrin
