// The bounds of a page writer, written in the pieces the page writer itself
// writes: the text of 384 KiB of input per write, 512 KiB in Base64 and
// 1152 KiB in percent-hex. Write sizes matter: the same bytes in 3 MiB writes
// take several times as long as in 1 MiB ones.
//
// With inputs, the copy limit: it reads each input in 384 KiB pieces into one
// reused buffer and writes as many filler bytes as each piece's text takes
// (4 per 3 input bytes in Base64, 3 per byte in percent-hex), then pads the
// file to PAGE_BYTES. No encoding, no page lines: only the reading and writing.
// Without inputs, the page write: PAGE_BYTES of filler in those pieces.
// --allocate first allocates the file's PAGE_BYTES (fallocate).
// Usage: copy_limit [--allocate] OUTPUT PAGE_BYTES base64|hex [INPUT...]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "write_all.h"

namespace {

// The input of one streamed piece of the page writer.
constexpr std::size_t PIECE = 3 << 17;

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool allocate = argc > 1 && std::strcmp(argv[1], "--allocate") == 0;
  if (allocate) ++first;
  if (argc - first < 3) {
    std::fprintf(stderr, "usage: %s [--allocate] OUTPUT PAGE_BYTES base64|hex [INPUT...]\n", argv[0]);
    return 2;
  }
  const char* output = argv[first];
  const unsigned long long pageBytes = std::strtoull(argv[first + 1], nullptr, 10);
  const bool hex = std::strcmp(argv[first + 2], "hex") == 0;
  const std::size_t pieceText = hex ? PIECE * 3 : PIECE / 3 * 4;
  std::vector<char> buffer(PIECE);
  std::vector<char> filler(pieceText, 'A');

  ::unlink(output);
  const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  if (allocate && pageBytes > 0 && ::fallocate(out, 0, 0, static_cast<off_t>(pageBytes)) != 0)
    std::fprintf(stderr, "copy_limit: cannot allocate %s: %s\n", output, std::strerror(errno));
  unsigned long long written = 0;
  for (int i = first + 3; i < argc; ++i) {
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
