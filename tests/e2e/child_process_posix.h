#pragma once
// A quorrin child that the test can watch while it runs: standard input
// closed, at its end or a pipe held open; output collected in a file; the
// child's own resource usage when it ends; a deadline after which it is
// killed so a hang fails the test instead of stalling it.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_binary.h"
#include "support/spawn_posix.h"

namespace quorrin::testing {

/// What the child finds on a standard stream.
enum class StreamMode {
  Closed,    ///< the descriptor is not open at all
  AtEnd,     ///< a pipe whose other end is already closed
  OpenPipe,  ///< a pipe the test holds open and never writes to
};

class QuorrinChild {
 public:
  QuorrinChild() = default;
  QuorrinChild(const QuorrinChild&) = delete;
  QuorrinChild& operator=(const QuorrinChild&) = delete;
  ~QuorrinChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (inWrite_ >= 0) ::close(inWrite_);
    if (!outputPath_.empty()) ::unlink(outputPath_.c_str());
    if (!peakPath_.empty()) ::unlink(peakPath_.c_str());
  }

  /// Later starts go through a small runner that measures the peak memory
  /// of quorrin alone; wait() then gives that peak as the usage's ru_maxrss.
  void measurePeakMemory() { measurePeak_ = true; }

  /// Starts quorrin in `directory`. `closeOutput` leaves descriptor 1 closed
  /// too (the output then goes to descriptor 2 only); `fileSizeLimit` sets
  /// RLIMIT_FSIZE when above 0, with SIGXFSZ at its default action; `env`
  /// adds variables to the child's environment.
  bool start(const std::vector<std::string>& arguments, const std::string& directory, StreamMode input,
             bool closeOutput = false, long fileSizeLimit = 0,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    char pattern[] = "/tmp/quorrin-child-output-XXXXXX";
    const int out = ::mkstemp(pattern);
    if (out < 0) return false;
    outputPath_ = pattern;
    int inPipe[2] = {-1, -1};
    if (input != StreamMode::Closed && ::pipe2(inPipe, O_CLOEXEC) != 0) return false;

    ChildSetup setup;
    setup.directory = directory;
    setup.input = input == StreamMode::Closed ? -1 : inPipe[0];
    setup.output = out;
    setup.closeOutput = closeOutput;
    setup.fileSizeLimit = fileSizeLimit;
    setup.setEnv = env;
    // An emulated binary is started by its launcher script, which the
    // runner, a target program itself, could not exec: measured directly.
    if (measurePeak_ && !binaryIsEmulated()) {
      char peakPattern[] = "/tmp/quorrin-child-peak-XXXXXX";
      const int peak = ::mkstemp(peakPattern);
      if (peak < 0) return false;
      ::close(peak);
      peakPath_ = peakPattern;
      setup.through = {QUORRIN_PEAK_MEMORY, peakPath_};
    }
    pid_ = spawnQuorrin(arguments, setup);
    ::close(out);
    if (inPipe[0] >= 0) ::close(inPipe[0]);
    inWrite_ = inPipe[1];
    if (input == StreamMode::AtEnd) {
      ::close(inWrite_);
      inWrite_ = -1;
    }
    return pid_ > 0;
  }

  pid_t pid() const { return pid_; }

  /// Everything the child printed so far.
  std::string output() const {
    std::ifstream in(outputPath_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  /// Waits until the output holds `text`; false when the child ended or the
  /// time ran out first.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (output().find(text) != std::string::npos) return true;
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_)
        return output().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  /// User plus system CPU time of the running child, in clock ticks; -1 when
  /// it cannot be read.
  long cpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // After the name: state is field 3; utime and stime are fields 14, 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size() && fields.size() < 13) {
      const std::size_t space = text.find(' ', at);
      fields.push_back(text.substr(at, space - at));
      if (space == std::string::npos) break;
      at = space + 1;
    }
    if (fields.size() < 13) return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
  }

  /// Sends `signal` to the child.
  void signal(int signalNumber) const { ::kill(pid_, signalNumber); }

  /// Waits for the end, killing the child once `limit` has passed. Returns
  /// the exit status, or 128 + the signal; `timedOut` tells whether it had to
  /// be killed. `usage` receives the child's own resource usage.
  int wait(std::chrono::milliseconds limit, bool* timedOut = nullptr, rusage* usage = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    rusage own{};
    bool killed = false;
    for (;;) {
      const pid_t done = ::wait4(pid_, &wstatus, WNOHANG, &own);
      if (done == pid_) break;
      if (done < 0 && errno != EINTR) return -1;
      if (!killed && std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        killed = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (timedOut) *timedOut = killed;
    if (!peakPath_.empty()) {
      // The runner's report: quorrin's own peak, not the runner's.
      std::ifstream report(peakPath_);
      long peak = -1;
      report >> peak;
      own.ru_maxrss = peak;
    }
    if (usage) *usage = own;
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int inWrite_ = -1;
  std::string outputPath_;
  bool measurePeak_ = false;
  std::string peakPath_;
};

/// The sanitizer that the binary under test runs under, as its test preset
/// says in QUORRIN_SANITIZED: "1" for AddressSanitizer (with the undefined
/// behaviour checks), "thread" for ThreadSanitizer, empty for none.
inline std::string binarySanitizer() {
  const char* value = std::getenv("QUORRIN_SANITIZED");
  return value != nullptr ? value : "";
}

/// True under either sanitizer, whose shadow memory cannot live inside a
/// small address-space limit and inflates resident memory.
inline bool binaryIsSanitized() { return !binarySanitizer().empty(); }

/// True under AddressSanitizer, where the whole-process signal cases do not
/// run; ThreadSanitizer runs them, for the threads a signal stops midway.
inline bool binaryUnderAddressSanitizer() { return binarySanitizer() == "1"; }

}  // namespace quorrin::testing
