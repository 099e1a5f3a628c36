// The kill matrix: runs of the built binary that write a page of a few
// hundred MiB (less through FUSE and under an emulator), ended by SIGINT, SIGTERM, SIGHUP or SIGKILL at a spread of
// moments from before the head to after the foot. Whatever the moment, the
// page's name holds nothing or the whole page; a catchable signal leaves no
// temporary file behind, and neither does any signal where the file system
// makes unnamed files; an old page replaced is kept whole or replaced whole.
//
// Each file system is a case of its own: the test's temporary directory, a
// tmpfs mounted for the case, a FUSE file system that cannot make unnamed
// files (bindfs), and the temporary directory with unnamed files refused by a
// preloaded library. The mounts need root and the tools; without them those
// cases are skipped.

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/child_process_posix.h"
#include "support/directory_entries_posix.h"
#include "support/page_check.h"
#include "support/temp_dir.h"

namespace quorrin::testing {
namespace {

using namespace std::chrono_literals;

enum class Place { TempDir, Tmpfs, Fuse, Refused };

struct Variant {
  const char* name;
  Place place;
  bool unnamed;          // the page is written without a name until it is whole
  std::size_t inputMiB;  // each of the four inputs
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }


bool commandExists(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

class KillMatrix : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    if (binaryUnderAddressSanitizer()) GTEST_SKIP() << "whole-process signal cases do not run under AddressSanitizer";
    ASSERT_TRUE(temp_.valid());
    work_ = temp_.path();
    switch (GetParam().place) {
      case Place::TempDir:
      case Place::Refused:
        break;
      case Place::Tmpfs:
        work_ = temp_.pathOf("tmpfs");
        ASSERT_EQ(::mkdir(work_.c_str(), 0755), 0);
        if (::mount("tmpfs", work_.c_str(), "tmpfs", 0, "size=1g") != 0)
          GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        mounted_ = work_;
        break;
      case Place::Fuse: {
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || !commandExists("bindfs"))
          GTEST_SKIP() << "no FUSE (/dev/fuse and bindfs are needed)";
        const std::string source = temp_.pathOf("source");
        work_ = temp_.pathOf("fuse");
        ASSERT_EQ(::mkdir(source.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(work_.c_str(), 0755), 0);
        if (std::system(("bindfs '" + source + "' '" + work_ + "' 2>/dev/null").c_str()) != 0)
          GTEST_SKIP() << "bindfs cannot mount here";
        fuse_ = true;
        mounted_ = work_;
        break;
      }
    }
    if (GetParam().place == Place::Refused) env_.emplace_back("LD_PRELOAD", QUORRIN_NO_TMPFILE_SHIM);

    // Four inputs: a page of 256 MiB, 64 MiB through FUSE, whose slow writes
    // stretch even that page over seconds, and a quarter under an emulator or
    // ThreadSanitizer, which stretch every run.
    const bool stretched = binaryIsEmulated() || binaryIsSanitized();
    const std::size_t inputBytes = (stretched ? GetParam().inputMiB / 4 : GetParam().inputMiB) << 20;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "part" + std::to_string(i) + ".bin";
      const std::string bytes = noise(7000 + static_cast<std::uint64_t>(i), inputBytes);
      ASSERT_TRUE(writeFileBytes(work_ + "/" + name, bytes));
      expected_["jsFilePart" + std::to_string(i) + "bin"] = digest(bytes.data(), bytes.size());
      inputs_.push_back(name);
    }
  }

  void TearDown() override {
    if (mounted_.empty()) return;
    if (fuse_) {
      if (std::system(("fusermount -u '" + mounted_ + "' 2>/dev/null || umount '" + mounted_ + "'").c_str()) != 0)
        ADD_FAILURE() << "could not unmount " << mounted_;
    } else {
      ::umount2(mounted_.c_str(), MNT_DETACH);
    }
  }

  std::string pagePath() const { return work_ + "/page.html"; }

  // One run, ended by `signal` after `delay` (no signal when 0); the status.
  // With `replace` it replaces the page there without asking.
  int run(int signal, std::chrono::microseconds delay, bool replace = false) {
    QuorrinChild child;
    std::vector<std::string> words{"-Input", "*.bin", "-Output", "page"};
    if (replace) words.push_back("-Replace");
    EXPECT_TRUE(child.start(words, work_, StreamMode::AtEnd, false, 0, env_));
    if (signal != 0) {
      std::this_thread::sleep_for(delay);
      child.signal(signal);
    }
    bool timedOut = false;
    const int status = child.wait(120s, &timedOut);
    EXPECT_FALSE(timedOut);
    output_ = child.output();
    return status;
  }

  std::string readPage() const { return readFileBytes(pagePath()); }

  ScopedTempDir temp_;
  std::string work_;
  std::string mounted_;
  bool fuse_ = false;
  std::vector<std::pair<std::string, std::string>> env_;
  std::map<std::string, std::uint64_t> expected_;
  std::vector<std::string> inputs_;
  std::string output_;
};

TEST_P(KillMatrix, ThePageIsAbsentOrWhole) {
  const Variant& variant = GetParam();

  // The whole page once, decoded back: every input, byte for byte.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run(0, {}), 0) << output_;
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string whole = readPage();
  std::string problem;
  ASSERT_TRUE(imagePageHolds(whole, expected_, &problem)) << problem;
  ASSERT_EQ(::unlink(pagePath().c_str()), 0);
  std::printf("%s: the whole run takes %.0f ms\n", variant.name, full.count() / 1000.0);

  // From before the head (at once) to after the foot (past the whole run).
  const double moments[] = {0.0, 0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 1.5};
  const std::pair<int, const char*> signals[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGKILL, "SIGKILL"}};
  std::vector<std::string> settled = inputs_;
  for (const auto& [signal, signalName] : signals) {
    int endedMidway = 0;
    for (const double moment : moments) {
      const auto delay = std::chrono::microseconds(static_cast<long>(static_cast<double>(full.count()) * moment));
      const std::string what = std::string(signalName) + " at " + std::to_string(moment) + " of the run";
      const int status = run(signal, delay);
      const bool named = entryExists(pagePath());
      if (named) {
        // Byte for byte the page of the whole run, or it is cut.
        const std::string page = readPage();
        EXPECT_TRUE(page.size() == whole.size() && page == whole)
            << what << ": the page's name holds " << page.size() << " of " << whole.size() << " bytes";
      }
      EXPECT_TRUE(status == 0 || status == 128 + signal) << what << ": status " << status << "\n" << output_;
      EXPECT_TRUE(status != 0 || named) << what << ": status 0 without a page";
      if (status == 128 + signal && !named) ++endedMidway;

      // What else the directory holds: the inputs, the page if it is there,
      // and a hidden temporary only where a SIGKILL gave no chance to remove it.
      std::vector<std::string> left;
      for (const std::string& name : directoryEntries(work_))
        if (name != "page.html" && std::find(inputs_.begin(), inputs_.end(), name) == inputs_.end())
          left.push_back(name);
      if (signal != SIGKILL || variant.unnamed) {
        EXPECT_TRUE(left.empty()) << what << ": left behind " << left.front();
      }
      for (const std::string& name : left) {
        EXPECT_EQ(name.front(), '.') << what << ": a temporary that a listing would show: " << name;
        ::unlink((work_ + "/" + name).c_str());
      }
      ::unlink(pagePath().c_str());
    }
    // The spread must have caught the write in the middle at least once.
    EXPECT_GT(endedMidway, 0) << signalName << " never ended the run before its page was named";
  }
}

// An old page replaced with -Replace: whatever the moment a signal ends the
// run, its name holds the old page byte for byte or the whole new page.
TEST_P(KillMatrix, AnOldPageIsKeptWholeOrReplacedWhole) {
  const std::string old = "precious old page\r\n";
  ASSERT_EQ(run(0, {}), 0) << output_;
  const std::string whole = readPage();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(writeFileBytes(pagePath(), old));
  ASSERT_EQ(run(0, {}, true), 0) << output_;
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(readPage(), whole);

  int keptOld = 0;
  for (const int signal : {SIGINT, SIGKILL}) {
    for (const double moment : {0.0, 0.1, 0.3, 0.6, 0.9}) {
      ASSERT_TRUE(writeFileBytes(pagePath(), old));
      const auto delay = std::chrono::microseconds(static_cast<long>(static_cast<double>(full.count()) * moment));
      const int status = run(signal, delay, true);
      const std::string page = readPage();
      const std::string what = std::to_string(signal) + " at " + std::to_string(moment);
      EXPECT_TRUE(page == old || page == whole) << what << ": the page's name holds " << page.size() << " bytes";
      EXPECT_TRUE(status != 0 || page == whole) << what << ": status 0 without the new page";
      if (page == old) ++keptOld;
      for (const std::string& name : directoryEntries(work_))
        if (name.front() == '.') ::unlink((work_ + "/" + name).c_str());
    }
  }
  EXPECT_GT(keptOld, 0) << "no signal ever came before the new page took the old one's place";
}

// The hidden name is really used where unnamed files are refused: while the
// page is written it stands beside the inputs as a dot name, a SIGKILL then
// leaves only that, and the next run of the page removes it.
TEST_P(KillMatrix, HiddenNameWhereUnnamedFilesAreRefused) {
  if (GetParam().unnamed) GTEST_SKIP() << "this file system makes unnamed files";
  QuorrinChild child;
  ASSERT_TRUE(child.start({"-Input", "*.bin", "-Output", "page"}, work_, StreamMode::AtEnd, false, 0, env_));
  std::vector<std::string> hidden;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (hidden.empty() && std::chrono::steady_clock::now() < deadline && !entryExists(pagePath())) {
    for (const std::string& name : directoryEntries(work_))
      if (name.front() == '.') hidden.push_back(name);
    if (hidden.empty()) std::this_thread::sleep_for(1ms);
  }
  child.signal(SIGKILL);
  EXPECT_EQ(child.wait(60s), 128 + SIGKILL);
  ASSERT_EQ(hidden.size(), 1u) << "no hidden name seen while the page was written";
  EXPECT_EQ(hidden.front().rfind(".page.html.", 0), 0u) << hidden.front();
  EXPECT_FALSE(entryExists(pagePath()));
  EXPECT_TRUE(entryExists(work_ + "/" + hidden.front()));

  // The next run of the same page removes what the killed one left, and
  // writes the page whole.
  ASSERT_EQ(run(0, {}), 0) << output_;
  EXPECT_FALSE(entryExists(work_ + "/" + hidden.front()));
  std::string problem;
  EXPECT_TRUE(imagePageHolds(readPage(), expected_, &problem)) << problem;
  for (const std::string& name : directoryEntries(work_)) EXPECT_NE(name.front(), '.') << name;
}

INSTANTIATE_TEST_SUITE_P(, KillMatrix,
                         ::testing::Values(Variant{"TempDir", Place::TempDir, true, 48},
                                           Variant{"Tmpfs", Place::Tmpfs, true, 48},
                                           Variant{"FuseWithoutUnnamedFiles", Place::Fuse, false, 12},
                                           Variant{"UnnamedFilesRefused", Place::Refused, false, 48}),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorrin::testing
