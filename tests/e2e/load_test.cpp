// Large runs of the built binary: many small files and many large ones in one
// page. Every file must come back whole from the page, and the peak resident
// memory of the run must stay near one input and its URI, whatever the count.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/child_process.h"
#include "support/run_directory.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A hash over 8-byte words: fast enough in a debug build for a gigabyte.
std::uint64_t digest(const char* data, std::size_t size) {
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

// Deterministic bytes that do not compress into a pattern the encoder could
// get right by accident.
std::string noise(std::uint64_t seed, std::size_t size) {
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

// Strict Base64 decoding into `out`; false on any character or fill out of place.
bool decodeBase64(std::string_view text, std::string& out) {
  static const std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int v = 0; v < 64; ++v) table[static_cast<unsigned char>(digits[v])] = static_cast<std::int8_t>(v);
    return table;
  }();
  if (text.size() % 4 != 0) return false;
  std::size_t fill = 0;
  if (!text.empty() && text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(text.size() / 4 * 3);
  char* to = out.data();
  const std::size_t digits = text.size() - fill;
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int v = values[static_cast<unsigned char>(text[i])];
    if (v < 0) return false;
    group = group << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *to++ = static_cast<char>(group >> bits & 0xFF);
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

class Load : public RunDirectory {
 protected:
  // Writes `bytes` as `name` and remembers its hash under the variable name
  // the page will give it (the names used here keep those unique).
  void add(const std::string& name, const std::string& variable, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    expected_[variable] = digest(bytes.data(), bytes.size());
    largest_ = std::max(largest_, bytes.size());
  }

  // Runs the whole directory into one page; returns the peak resident bytes.
  long runAndCheck() {
    QuorrinChild child;
    EXPECT_TRUE(child.start({"-Input", "*.bin", "-Output", "page"}, dir_.string(), StreamMode::AtEnd));
    bool timedOut = false;
    rusage usage{};
    const int status = child.wait(300s, &timedOut, &usage);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(status, 0) << child.output().substr(0, 2000);
    EXPECT_EQ(child.output().find("Unable"), std::string::npos);

    // Decode the page back, line by line: every file once, byte for byte.
    std::ifstream page(dir_ / "page.html", std::ios::binary);
    std::map<std::string, int> seen;
    std::string line;
    std::string bytes;
    const std::string alt = "    <img alt=\"";
    const std::string src = "\" src=\"data:text/html;base64,";
    while (std::getline(page, line)) {
      if (line.rfind(alt, 0) != 0) continue;
      const std::size_t nameEnd = line.find(src);
      const std::size_t uriEnd = line.rfind("\" />\r");
      if (nameEnd == std::string::npos || uriEnd == std::string::npos || uriEnd < nameEnd) {
        ADD_FAILURE() << "malformed line: " << line.substr(0, 120);
        continue;
      }
      const std::string variable = line.substr(alt.size(), nameEnd - alt.size());
      const std::size_t start = nameEnd + src.size();
      EXPECT_TRUE(decodeBase64(std::string_view(line).substr(start, uriEnd - start), bytes)) << variable;
      const auto want = expected_.find(variable);
      if (want == expected_.end()) {
        ADD_FAILURE() << "unexpected file in the page: " << variable;
        continue;
      }
      EXPECT_EQ(digest(bytes.data(), bytes.size()), want->second) << variable << " differs";
      ++seen[variable];
    }
    EXPECT_EQ(seen.size(), expected_.size()) << "files missing from the page";
    for (const auto& [variable, count] : seen) EXPECT_EQ(count, 1) << variable;
    return usage.ru_maxrss * 1024L;
  }

  // Peak memory: one input, its Base64 URI (4/3) and room for the rest of
  // the process. Sanitized builds carry their own overhead; only report.
  void expectBoundedPeak(long peak) {
    const double bound = 2.4 * static_cast<double>(largest_) + 16.0 * (1 << 20);
    std::printf("peak resident memory %.1f MiB for %zu files, largest %.1f MiB (bound %.1f MiB)\n",
                static_cast<double>(peak) / (1 << 20), expected_.size(), static_cast<double>(largest_) / (1 << 20),
                bound / (1 << 20));
    RecordProperty("peak_resident_bytes", std::to_string(peak));
    if (binaryIsSanitized()) return;
    EXPECT_LE(static_cast<double>(peak), bound);
  }

  std::map<std::string, std::uint64_t> expected_;
  std::size_t largest_ = 0;
};

TEST_F(Load, TwentyThousandSmallFilesInOnePage) {
  for (int i = 0; i < 20000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%05d.bin", i);
    char variable[24];
    std::snprintf(variable, sizeof variable, "jsFileN%05dbin", i);
    add(name, variable, noise(static_cast<std::uint64_t>(i), 1 + static_cast<std::size_t>(i % 300)));
  }
  expectBoundedPeak(runAndCheck());
}

TEST_F(Load, SixtyFourFilesOf16MiBInOnePage) {
  for (int i = 0; i < 64; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.bin", i);
    char variable[24];
    std::snprintf(variable, sizeof variable, "jsFileF%02dbin", i);
    add(name, variable, noise(1000 + static_cast<std::uint64_t>(i), std::size_t{16} << 20));
  }
  expectBoundedPeak(runAndCheck());
}

}  // namespace
}  // namespace quorrin::testing
