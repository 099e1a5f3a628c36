// Large runs of the built binary: many small files and many large ones in one
// page. Every file must come back whole from the page, and the peak resident
// memory of the run must stay near one input and its URI, whatever the count.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

  // Runs the whole directory into one page, in percent-hex when `hex`
  // (whose page is not decoded back); returns the peak resident bytes.
  // `unprocessed`: the files that must be reported "Unable to process".
  long runAndCheck(bool hex = false, std::size_t unprocessed = 0) {
    QuorrinChild child;
    // Measured from a small process: a child forked from this one would
    // count the pages of the pages this test read back before.
    child.measurePeakMemory();
    std::vector<std::string> arguments{"-Input", "*.bin", "-Output", "page", "-Replace"};
    if (hex) arguments.push_back("-Hex");
    EXPECT_TRUE(child.start(arguments, dir_.string(), StreamMode::AtEnd));
    bool timedOut = false;
    rusage usage{};
    const int status = child.wait(300s, &timedOut, &usage);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(status, 0) << child.output().substr(0, 2000);
    const std::string output = child.output();
    std::size_t unable = 0;
    for (std::size_t at = 0; (at = output.find("Unable", at)) != std::string::npos; ++at) ++unable;
    EXPECT_EQ(unable, unprocessed);

    // Decode the page back: every file once, byte for byte.
    std::string problem;
    if (!hex) {
      EXPECT_TRUE(imagePageHolds(readFileBytes((dir_ / "page.html").string()), expected_, &problem)) << problem;
    }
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
  // the process, or `bound` where given. Sanitized builds carry their own
  // overhead; only report.
  void expectBoundedPeak(long peak, double bound = 0) {
    if (bound == 0) bound = 2.4 * static_cast<double>(largest_) + 16.0 * (1 << 20);
    bound += static_cast<double>(emulatorShare());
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

// The names of a large folder are the run's memory: 300,000 of 16 bytes
// each, one longer than a string holds in place, held as one arena. The
// files are empty but one in a thousand, which spares the disk 300,000
// blocks; an empty file is reported, so its name goes all the way through.
TEST_F(Load, ThreeHundredThousandNamesInLittleMemory) {
  if (binaryIsSanitized()) GTEST_SKIP() << "the sanitizers' own memory is no bound";
  constexpr int NAMES = 300000;
  for (int i = 0; i < NAMES; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "name-%07d.bin", i);
    if (i % 1000 != 0) {
      const int fd = ::open((dir_ / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << name;
      ::close(fd);
      continue;
    }
    char variable[32];
    std::snprintf(variable, sizeof variable, "jsFileName%07dbin", i);
    add(name, variable, noise(static_cast<std::uint64_t>(i), 3));
  }
  for (const bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "percent-hex" : "Base64");
    expectBoundedPeak(runAndCheck(hex, NAMES - NAMES / 1000), 32.0 * (1 << 20));
  }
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
