#pragma once
// The system calls of the POSIX file-system backend, reached through one
// table so that tests can stand in for the system: an interrupted call, a
// short transfer or an error at any call, which no real directory can stage
// on demand (least of all for root, whom permissions do not bind).

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <sys/types.h>
#include <sys/uio.h>

namespace quorrin {

/// One entry per call the backend makes; each behaves as the system's own.
struct PosixCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*readv)(int fd, const iovec* parts, int count);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  ssize_t (*preadv)(int fd, const iovec* parts, int count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* bytes, size_t count, off_t offset);
  int (*fstat)(int fd, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  int (*ftruncate)(int fd, off_t length);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*link)(const char* from, const char* to);
  int (*rename)(const char* from, const char* to);
  /// renameat2 with RENAME_NOREPLACE; -1 with EINVAL where there is none.
  int (*renameNoReplace)(const char* from, const char* to);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
  /// fcntl F_SETPIPE_SZ: the pipe's buffer grown to `bytes`, giving its new
  /// size; -1 with EINVAL where the system has no such call.
  int (*setPipeSize)(int fd, int bytes);
};

/// The system's own calls.
const PosixCalls& systemPosixCalls();
/// The table the backend uses: the system's unless a test put another in.
/// One thread changes it, while nothing of the backend is in use.
PosixCalls& posixCalls();

/// open through the table, retried while a signal interrupts it.
int openRetrying(const char* path, int flags, mode_t mode = 0);
/// close through the table; never retried (see the definition).
bool closeHandle(int fd);

}  // namespace quorrin
