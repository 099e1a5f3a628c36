// POSIX backend of the inputs: opened, measured, read in order or at
// offsets, and looked at again after their last read.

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
#include "text/path_parts.h"

namespace quorrin {

namespace {

const PosixCalls& sys() { return posixCalls(); }

std::int64_t changeTime(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// A file's last read is checked by looking at the file again: a read that
// overlaps a truncation can return the full count with part of it zeroed,
// and one that overlaps a write returns a mix of both, but the size and the
// change time tell. Ok when both are as they were at the open; the system's
// code in `error` when the file could not be looked at.
ReadStatus lookedAtAgain(int fd, std::uint64_t length, std::int64_t changed, long& error) {
  struct stat info {};
  if (sys().fstat(fd, &info) != 0) {
    error = errno;
    return ReadStatus::ReadFailed;
  }
  if (static_cast<std::uint64_t>(info.st_size) != length || changeTime(info) != changed) return ReadStatus::ReadFailed;
  return ReadStatus::Ok;
}

}  // namespace

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ >= 0) closeHandle(static_cast<int>(handle_));
  handle_ = -1;
}

std::string InputFile::failureReason() const { return error_ != 0 ? std::strerror(static_cast<int>(error_)) : ""; }

bool InputFile::outOfDescriptors() const { return error_ == EMFILE || error_ == ENFILE; }

ReadStatus InputFile::open(const std::string& name, std::uint64_t limit, bool ordinaryOnly) {
  close();
  length_ = 0;
  error_ = 0;
  if (ordinaryOnly) {
    const std::string_view bare = bareNameOf(name);
    if (bare.empty() || bare.front() == '.') return ReadStatus::CannotOpen;  // hidden, or no name
  }
  // Non-blocking so that a FIFO put in the file's place cannot hang the open;
  // regular files ignore the flag.
  const int fd = openRetrying(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error_ = errno;
    return ReadStatus::CannotOpen;
  }

  ReadStatus status = ReadStatus::Ok;
  struct stat info {};
  if (sys().fstat(fd, &info) != 0) {
    error_ = errno;
    status = ReadStatus::CannotOpen;
  } else if (!S_ISREG(info.st_mode) || (ordinaryOnly && (info.st_mode & 0222) == 0)) {
    status = ReadStatus::CannotOpen;
  } else {
    status = inputLengthStatus(info.st_size, limit);
  }
  if (status != ReadStatus::Ok) {
    closeHandle(fd);
    return status;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  // Read-ahead advice pays only for large files; for small ones it is one
  // system call more per file.
  if (info.st_size >= (off_t{1} << 20)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  handle_ = fd;
  length_ = static_cast<std::size_t>(info.st_size);
  changed_ = changeTime(info);
  done_ = 0;
  return ReadStatus::Ok;
}

ReadStatus InputFile::read(char* destination, std::size_t count, bool last) {
  error_ = 0;
  if (handle_ < 0 || count > length_ - done_ || (last && done_ + count != length_)) {
    close();
    return ReadStatus::ReadFailed;
  }
  const int fd = static_cast<int>(handle_);
  ReadStatus status = ReadStatus::Ok;
  // The final request asks for one byte more: a regular file that delivers
  // less than asked has ended, and one that delivers the extra byte grew
  // since its length was taken and would be embedded cut short.
  char extra = 0;
  std::size_t got = 0;
  while (got < count) {
    iovec parts[2] = {{destination + got, count - got}, {&extra, 1}};
    const ssize_t n = retryInterrupted([&] { return sys().readv(fd, parts, last ? 2 : 1); });
    if (n < 0) error_ = errno;
    if (n <= 0) break;  // an error, or the file ended early
    if (static_cast<std::size_t>(n) > count - got) {
      status = ReadStatus::ReadFailed;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  done_ += got;
  if (got < count) status = ReadStatus::ReadFailed;
  if (last && status == ReadStatus::Ok) status = lookedAtAgain(fd, length_, changed_, error_);
  if (last || status != ReadStatus::Ok) close();
  return status;
}

ReadStatus InputFile::readAt(std::uint64_t offset, char* destination, std::size_t count, bool last,
                             long& error) const {
  error = 0;
  if (handle_ < 0 || offset > length_ || count > length_ - offset || (last && offset + count != length_))
    return ReadStatus::ReadFailed;
  const int fd = static_cast<int>(handle_);
  // As in read: the final request asks for one byte more, which only a file
  // that grew can give.
  char extra = 0;
  std::size_t got = 0;
  while (got < count) {
    const off_t at = static_cast<off_t>(offset + got);
    iovec parts[2] = {{destination + got, count - got}, {&extra, 1}};
    const ssize_t n = retryInterrupted([&] { return sys().preadv(fd, parts, last ? 2 : 1, at); });
    if (n < 0) error = errno;
    if (n <= 0 || static_cast<std::size_t>(n) > count - got) return ReadStatus::ReadFailed;
    got += static_cast<std::size_t>(n);
  }
  return ReadStatus::Ok;
}

ReadStatus InputFile::endReadsAt(ReadStatus status, long error) {
  error_ = error;
  if (handle_ < 0) status = ReadStatus::ReadFailed;
  if (status == ReadStatus::Ok) status = lookedAtAgain(static_cast<int>(handle_), length_, changed_, error_);
  done_ = length_;
  close();
  return status;
}

bool fileLengthOf(const std::string& name, std::uint64_t& length) {
  struct stat info {};
  if (sys().stat(name.c_str(), &info) != 0) return false;
  length = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool readWholeInput(const std::string& name, std::string& bytes, std::string& failure) {
  bytes.clear();
  failure.clear();
  const bool standardInput = name == "-";
  const int fd = standardInput ? STDIN_FILENO : openRetrying(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failure = std::strerror(errno);
    return false;
  }
  int error = 0;
  try {
    constexpr std::size_t PIECE = 1 << 16;
    for (;;) {
      const std::size_t had = bytes.size();
      bytes.resize(had + PIECE);
      iovec part{bytes.data() + had, PIECE};
      const ssize_t n = retryInterrupted([&] { return sys().readv(fd, &part, 1); });
      bytes.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
      if (n < 0) error = errno;
      if (n <= 0) break;
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (!standardInput) closeHandle(fd);
  if (error == 0) return true;
  bytes.clear();
  failure = std::strerror(error);
  return false;
}

}  // namespace quorrin
