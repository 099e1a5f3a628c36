// The clean-up list on real signals. Each case runs in a fresh copy of this
// test program (started again with a variable that names the case, and
// taken aside before any test runs), so no handler or action that an
// earlier test put in place can stand in for the one under test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "console/terminal.h"
#include "files/output_file.h"
#include "files/posix_calls.h"
#include "support/directory_entries_posix.h"
#include "support/open_without_unnamed_posix.h"
#include "support/pseudo_terminal_posix.h"
#include "support/temp_dir.h"
#include "system/termination.h"

namespace quorrin {
namespace {

constexpr const char* CHILD_CASE = "QUORRIN_TERMINATION_CASE";
constexpr int REPORT_FD = 3;  // where the child's actions say that they ran

void report(const char* what) {
  const ssize_t ignored = ::write(REPORT_FD, what, std::strlen(what));
  (void)ignored;
}
void filesAction() { report("F"); }
void terminalAction() { report("T"); }

// "<steps>:<signal>". Steps: T and F register the terminal's and a file's
// action, - takes the file's out again, i ignores the signal first, h holds
// the clean-up while the signal is sent. The child then sends itself the
// signal, reports W, and S if it is still there.
[[noreturn]] void runListCase(const std::string& spec) {
  const std::size_t colon = spec.find(':');
  const std::string steps = spec.substr(0, colon);
  const int signo = std::atoi(spec.c_str() + colon + 1);
  const struct rlimit noCore {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT dumps no core here
  bool hold = false;
  for (const char step : steps) {
    switch (step) {
      case 'T': addCleanUp(CleanUpStage::Terminal, terminalAction); break;
      case 'F': addCleanUp(CleanUpStage::Files, filesAction); break;
      case '-': removeCleanUp(filesAction); break;
      case 'i': std::signal(signo, SIG_IGN); break;
      case 'h': hold = true; break;
      default: break;
    }
  }
  {
    std::optional<CleanUpHeld> held;
    if (hold) held.emplace();
    ::kill(::getpid(), signo);
    report("W");
  }
  report("S");
  ::_exit(0);
}

// The terminal and a page's temporary in the order named, then a key wait on
// the terminal until a signal ends the process.
[[noreturn]] void runPageCase(bool pageFirst) {
  posixCalls().open = testing::openWithoutUnnamed;  // a hidden name a signal must remove
  OutputFile page;
  std::unique_ptr<Terminal> terminal;
  if (!pageFirst) terminal = makeSystemTerminal();
  if (!page.create("page.html") || !page.write("<html>part of a page")) ::_exit(4);
  if (pageFirst) terminal = makeSystemTerminal();
  terminal->setColor(15);
  terminal->writeText("Q? [Y/N]");
  terminal->readKeyByte(-1);
  ::_exit(3);
}

void beforeStop() { report("S"); }
void afterContinue() { report("C"); }

// Ctrl-Z, by the signal it sends: the stop actions around a real stop, or,
// with the signal ignored, no stop at all.
[[noreturn]] void runStopCase(bool ignored) {
  if (ignored) std::signal(SIGTSTP, SIG_IGN);
  setStopActions(beforeStop, afterContinue);
  ::kill(::getpid(), SIGTSTP);
  report("W");
  ::_exit(0);
}

// Takes a child of the cases below aside before any test runs.
const bool childTakenAside = [] {
  const char* spec = std::getenv(CHILD_CASE);
  if (spec == nullptr) return false;
  const std::string text = spec;
  if (text == "page-first" || text == "terminal-first") runPageCase(text == "page-first");
  if (text == "stop" || text == "stop-ignored") runStopCase(text == "stop-ignored");
  runListCase(text);
}();

struct Ended {
  bool started = false;
  int status = 0;
  std::string reported;
};

// Starts this program again as the child for `spec`, with `terminal` (when
// given) as its standard input and output and `directory` as its working
// directory; `whileRunning` runs meanwhile.
Ended runChild(const std::string& spec, int terminal = -1, const std::string& directory = {},
               const std::function<void(pid_t)>& whileRunning = {}) {
  Ended ended;
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  int fds[2];
  if (length <= 0 || ::pipe(fds) != 0) return ended;
  self[length] = '\0';
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    // No stop signal stops a member of an orphaned process group (as under
    // setsid, or a CI runner started that way): the stop cases get a group
    // of their own, whose parent, this process, is in the same session.
    if (spec.rfind("stop", 0) == 0) ::setpgid(0, 0);
    ::dup2(fds[1], REPORT_FD);
    if (terminal >= 0) {
      ::dup2(terminal, STDIN_FILENO);
      ::dup2(terminal, STDOUT_FILENO);
    }
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv(CHILD_CASE, spec.c_str(), 1);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("NO_COLOR");
    // The signals as a shell leaves them, whatever this test process has.
    for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl(self, self, "--gtest_list_tests", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return ended;
  }
  if (whileRunning) whileRunning(child);
  char chunk[64];
  ssize_t got = 0;
  while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) ended.reported.append(chunk, static_cast<std::size_t>(got));
  ::close(fds[0]);
  ::waitpid(child, &ended.status, 0);
  ended.started = !(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 127);
  return ended;
}

struct ListCase {
  const char* name;
  const char* steps;
  int signal;
  const char* reported;  // what the actions and the child said, in order
  bool survives;
};

class CleanUpList : public ::testing::TestWithParam<ListCase> {};

TEST_P(CleanUpList, RunsFilesBeforeTheTerminalThenEndsByTheSignal) {
  const ListCase& c = GetParam();
  const Ended ended = runChild(std::string(c.steps) + ":" + std::to_string(c.signal));
  if (!ended.started) GTEST_SKIP() << "this test program cannot start itself again here";
  EXPECT_EQ(ended.reported, c.reported);
  if (c.survives) {
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
  } else {
    ASSERT_TRUE(WIFSIGNALED(ended.status)) << "status " << ended.status;
    EXPECT_EQ(WTERMSIG(ended.status), c.signal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , CleanUpList,
    ::testing::Values(
        ListCase{"TerminalRegisteredFirst", "TF", SIGINT, "FT", false},
        ListCase{"FilesRegisteredFirst", "FT", SIGTERM, "FT", false},
        ListCase{"RegisteredTwiceRunsOnce", "TFTF", SIGHUP, "FT", false},
        ListCase{"TakenOutRunsNoMore", "TF-", SIGQUIT, "T", false},
        ListCase{"HeldUntilTheWorkIsWhole", "hTF", SIGINT, "WFT", false},
        ListCase{"IgnoredSignalStaysIgnored", "iTF", SIGHUP, "WS", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StopActions, RunAroundAStopAndAnIgnoredStopStaysIgnored) {
  for (const bool ignored : {false, true}) {
    bool stopped = false;
    bool started = true;
    const Ended ended = runChild(ignored ? "stop-ignored" : "stop", -1, {}, [&](pid_t child) {
      int status = 0;
      if (::waitpid(child, &status, WUNTRACED) != child) return;
      if (WIFSTOPPED(status)) {
        stopped = WSTOPSIG(status) == SIGTSTP;
        ::kill(child, SIGCONT);
      } else {
        started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);  // reaped here already
      }
    });
    if (!ended.started || !started) GTEST_SKIP() << "this test program cannot start itself again here";
    EXPECT_EQ(stopped, !ignored);
    EXPECT_EQ(ended.reported, ignored ? "W" : "SCW") << ignored;
  }
}

// The real terminal and a real page's temporary, registered in both orders:
// either way Ctrl-C at the key wait removes the temporary, puts the terminal
// back and ends the process by the signal.
class CleanUpOrder : public testing::PseudoTerminalTest<::testing::TestWithParam<const char*>> {
 protected:
  // Everything the terminal showed.
  std::string shown() const { return readShown(std::string::npos, 200); }
};

TEST_P(CleanUpOrder, InterruptRemovesTheTemporaryAndRestoresTheTerminal) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  bool raw = false;
  std::string temporary;
  const Ended ended = runChild(GetParam(), slave_, dir.path(), [&](pid_t child) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!raw && std::chrono::steady_clock::now() < giveUp) {
      raw = (localFlags() & ICANON) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const std::string& name : testing::directoryEntries(dir.path())) temporary += name;
    ::kill(child, SIGINT);
  });
  if (!ended.started) GTEST_SKIP() << "this test program cannot start itself again here";
  EXPECT_TRUE(raw) << "the child never waited for a key";
  EXPECT_EQ(temporary.rfind(".page.html.", 0), 0u) << temporary;  // the page was under its temporary name
  ASSERT_TRUE(WIFSIGNALED(ended.status)) << "status " << ended.status;
  EXPECT_EQ(WTERMSIG(ended.status), SIGINT);
  EXPECT_TRUE(testing::directoryEntries(dir.path()).empty());
  EXPECT_NE(localFlags() & ICANON, 0u);
  EXPECT_NE(localFlags() & ECHO, 0u);
  const std::string screen = shown();
  EXPECT_NE(screen.find("Q? [Y/N]\x1b[0m"), std::string::npos) << ::testing::PrintToString(screen);
}

INSTANTIATE_TEST_SUITE_P(, CleanUpOrder, ::testing::Values("page-first", "terminal-first"),
                         [](const auto& info) {
                           return std::string(info.param) == "page-first" ? "PageFirst" : "TerminalFirst";
                         });

}  // namespace
}  // namespace quorrin
