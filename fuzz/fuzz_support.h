#pragma once
// Shared by the fuzz targets: cutting one input into pieces, and a check that
// reports what broke and aborts so libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quorrin::fuzz {

/// The input cut at every NUL byte; n bytes of NUL give n + 1 pieces.
inline std::vector<std::string> splitOnNul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) pieces.emplace_back();
    else pieces.back().push_back(static_cast<char>(data[i]));
  }
  return pieces;
}

/// Shows `bytes` with everything outside printable ASCII escaped.
inline std::string printable(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "\nPROPERTY BROKEN: %s\n  %s\n", what, printable(detail).c_str());
  std::abort();
}

}  // namespace quorrin::fuzz

/// Not an assert: stays in release builds and names the broken property.
#define FUZZ_CHECK(condition, detail)                                              \
  do {                                                                              \
    if (!(condition)) ::quorrin::fuzz::fail(#condition, (detail));                  \
  } while (0)
