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

#include "e2e/child_process_posix.h"
#include "support/page_check.h"
#include "support/run_directory.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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
    // Measured from a small process: a child forked from this one would
    // count the pages of the pages this test read back before.
    child.measurePeakMemory();
    EXPECT_TRUE(child.start({"-Input", "*.bin", "-Output", "page"}, dir_.string(), StreamMode::AtEnd));
    bool timedOut = false;
    rusage usage{};
    const int status = child.wait(300s, &timedOut, &usage);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(status, 0) << child.output().substr(0, 2000);
    EXPECT_EQ(child.output().find("Unable"), std::string::npos);

    // Decode the page back: every file once, byte for byte.
    std::string problem;
    EXPECT_TRUE(imagePageHolds(readFileBytes((dir_ / "page.html").string()), expected_, &problem)) << problem;
    return usage.ru_maxrss * 1024L;
  }

  // An emulated binary's peak also holds the emulator's translator and code
  // cache: a run on an empty folder measures that share.
  static long emulatorShare() {
    if (!binaryIsEmulated()) return 0;
    ScopedTempDir empty;
    QuorrinChild child;
    if (!empty.valid() || !child.start({"-Input", "*.bin", "-Output", "page"}, empty.path(), StreamMode::AtEnd))
      return 0;
    rusage usage{};
    child.wait(60s, nullptr, &usage);
    return usage.ru_maxrss * 1024L;
  }

  // Peak memory: one input, its Base64 URI (4/3) and room for the rest of
  // the process. Sanitized builds carry their own overhead; only report.
  void expectBoundedPeak(long peak) {
    const double bound = 2.4 * static_cast<double>(largest_) + 16.0 * (1 << 20) +
                         static_cast<double>(emulatorShare());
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

TEST_F(Load, SixtyFourLargeFilesInOnePage) {
  // 16 MiB each. Under the sanitizers, where the peak is only reported, 4 MiB
  // still takes every file through several pieces read ahead, in a quarter
  // of the time.
  const std::size_t size = (binaryIsSanitized() ? std::size_t{4} : std::size_t{16}) << 20;
  for (int i = 0; i < 64; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.bin", i);
    char variable[24];
    std::snprintf(variable, sizeof variable, "jsFileF%02dbin", i);
    add(name, variable, noise(1000 + static_cast<std::uint64_t>(i), size));
  }
  expectBoundedPeak(runAndCheck());
}

}  // namespace
}  // namespace quorrin::testing
