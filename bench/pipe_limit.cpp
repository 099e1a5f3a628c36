// The bound of a page on standard output: PAGE_BYTES of filler written into
// standard output in the page writer's own write sizes (the text of 384 KiB
// of input per write: 512 KiB in Base64, 1152 KiB in percent-hex), after the
// pipe's buffer is grown to /proc/sys/fs/pipe-max-size (quietly kept as it is
// where that fails, or with --keep). No reading, no encoding.
// --vmsplice hands the filler's pages to the pipe instead of copying them:
// safe here since nothing writes the filler again.
// Usage: pipe_limit [--keep] [--vmsplice] PAGE_BYTES base64|hex

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "write_all.h"

namespace {

// The input of one streamed piece of the page writer.
constexpr std::size_t PIECE = 3 << 17;

bool spliceAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    iovec piece{const_cast<char*>(data), size};
    const ssize_t n = ::vmsplice(fd, &piece, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool keep = false, splice = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--vmsplice") == 0) {
      splice = true;
    } else {
      break;
    }
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: %s [--keep] [--vmsplice] PAGE_BYTES base64|hex\n", argv[0]);
    return 2;
  }
  const unsigned long long pageBytes = std::strtoull(argv[i], nullptr, 10);
  const bool hex = std::strcmp(argv[i + 1], "hex") == 0;
  const std::size_t pieceText = hex ? PIECE * 3 : PIECE / 3 * 4;

  if (!keep) {
    long most = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> most;
    if (most > 0) ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(most));
  }
  // Page-aligned, so that vmsplice hands whole pages over.
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::vector<char> storage(pieceText + static_cast<std::size_t>(pageSize), 'A');
  const char* filler = storage.data() + (static_cast<std::size_t>(pageSize) -
                                         reinterpret_cast<std::uintptr_t>(storage.data()) %
                                             static_cast<std::size_t>(pageSize)) %
                                            static_cast<std::size_t>(pageSize);
  for (unsigned long long written = 0; written < pageBytes;) {
    const std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(pageBytes - written, pieceText));
    if (!(splice ? spliceAll(STDOUT_FILENO, filler, n) : writeAll(STDOUT_FILENO, filler, n))) {
      std::fprintf(stderr, "pipe_limit: %s\n", std::strerror(errno));
      return 1;
    }
    written += n;
  }
  return 0;
}
