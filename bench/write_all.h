#pragma once
// The bounds' one way of writing: all of a buffer, whatever the kernel takes
// at a time.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

inline bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
