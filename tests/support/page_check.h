#pragma once
// Reading a page back: the fixtures' bytes, a fast hash to compare them by,
// and a check that turns every image line of a Base64 page back into the
// bytes of its file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "support/page_texts.h"
#include "support/reference_encoders.h"

namespace quorrin::testing {

/// A hash over 8-byte words: fast enough in a debug build for a gigabyte.
inline std::uint64_t digest(const char* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull ^ size;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 29;
  }
  for (; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  return hash;
}

/// Deterministic bytes that do not compress into a pattern the encoder could
/// get right by accident.
inline std::string noise(std::uint64_t seed, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(bytes.data() + i, &x, std::min<std::size_t>(8, size - i));
  }
  return bytes;
}

/// True when `page` is a whole image page of Base64 "text/html" URIs that
/// holds every file of `expected` (variable name to digest) exactly once and
/// nothing else; otherwise `problem` says what is wrong.
inline bool imagePageHolds(std::string_view page, const std::map<std::string, std::uint64_t>& expected,
                           std::string* problem) {
  const std::string_view head = kImageHead;
  const std::string_view foot = kImageFoot;
  const std::string_view alt = "    <img alt=\"";
  const std::string_view src = "\" src=\"data:text/html;base64,";
  const std::string_view end = "\" />\r\n";
  if (page.substr(0, head.size()) != head || page.size() < head.size() + foot.size() ||
      page.substr(page.size() - foot.size()) != foot) {
    *problem = "no head or no foot (" + std::to_string(page.size()) + " bytes)";
    return false;
  }
  std::string_view lines = page.substr(head.size(), page.size() - head.size() - foot.size());
  std::map<std::string, int> seen;
  std::string bytes;
  while (!lines.empty()) {
    const std::size_t lineEnd = lines.find("\r\n");
    const std::string_view line = lines.substr(0, lineEnd == std::string_view::npos ? lines.size() : lineEnd + 2);
    lines.remove_prefix(line.size());
    const std::size_t nameEnd = line.find(src);
    if (line.substr(0, alt.size()) != alt || nameEnd == std::string_view::npos || line.size() < end.size() ||
        line.substr(line.size() - end.size()) != end) {
      *problem = "malformed line: " + std::string(line.substr(0, 120));
      return false;
    }
    const std::string variable(line.substr(alt.size(), nameEnd - alt.size()));
    const std::size_t start = nameEnd + src.size();
    if (!referenceDecodeBase64(line.substr(start, line.size() - end.size() - start), bytes)) {
      *problem = variable + ": not Base64";
      return false;
    }
    const auto want = expected.find(variable);
    if (want == expected.end()) {
      *problem = "unexpected file in the page: " + variable;
      return false;
    }
    if (digest(bytes.data(), bytes.size()) != want->second) {
      *problem = variable + " differs from its file";
      return false;
    }
    if (++seen[variable] > 1) {
      *problem = variable + " twice in the page";
      return false;
    }
  }
  if (seen.size() != expected.size()) {
    *problem = "files missing from the page: " + std::to_string(expected.size() - seen.size());
    return false;
  }
  return true;
}

}  // namespace quorrin::testing
