#pragma once
// An open for posixCalls() that refuses unnamed files, as some file systems
// do, so a page is written under a hidden temporary name instead.

#include <fcntl.h>

#include <cerrno>

namespace quorrin::testing {

inline int openWithoutUnnamed(const char* path, int flags, mode_t mode) {
#ifdef O_TMPFILE
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
#endif
  return ::open(path, flags, mode);
}

}  // namespace quorrin::testing
