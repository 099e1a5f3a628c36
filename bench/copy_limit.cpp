// The copy limit: what any page writer must at least do. It removes the old
// page, reads each input in 1 MiB pieces into one reused buffer and writes as
// many filler bytes as the encoded text would take (4 per 3 input bytes in
// Base64, 3 per byte in percent-hex) to a new file, padded to the length of
// the real page. No encoding, no page lines: only the reading and writing.
// Usage: copy_limit OUTPUT PAGE_BYTES base64|hex INPUT...

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s OUTPUT PAGE_BYTES base64|hex INPUT...\n", argv[0]);
    return 2;
  }
  const char* output = argv[1];
  const unsigned long long pageBytes = std::strtoull(argv[2], nullptr, 10);
  const bool hex = std::strcmp(argv[3], "hex") == 0;
  constexpr std::size_t PIECE = 1 << 20;
  std::vector<char> buffer(PIECE);
  std::vector<char> filler(PIECE * 3, 'A');

  ::unlink(output);
  const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  unsigned long long written = 0;
  for (int i = 4; i < argc; ++i) {
    const int in = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    unsigned long long total = 0;
    for (;;) {
      const ssize_t n = ::read(in, buffer.data(), PIECE);
      if (n < 0) return 1;
      if (n == 0) break;
      total += static_cast<unsigned long long>(n);
      // Base64 text comes in 4-byte groups: round up at the end only.
      const std::size_t text = hex ? static_cast<std::size_t>(n) * 3 : static_cast<std::size_t>(n) / 3 * 4;
      if (!writeAll(out, filler.data(), text)) return 1;
      written += text;
    }
    ::close(in);
    if (!hex) {
      const unsigned long long rest = (total + 2) / 3 * 4 - total / 3 * 4;
      if (!writeAll(out, filler.data(), rest)) return 1;
      written += rest;
    }
  }
  while (written < pageBytes) {
    const std::size_t pad = static_cast<std::size_t>(std::min<unsigned long long>(pageBytes - written, filler.size()));
    if (!writeAll(out, filler.data(), pad)) return 1;
    written += pad;
  }
  return ::close(out) == 0 ? 0 : 1;
}
