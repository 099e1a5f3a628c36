// The POSIX backend on real descriptors: plain bytes into a pipe, keys from a
// pipe, and a pseudo-terminal for raw input, its restoring and the escape
// sequences a terminal gets. Built only where that backend is.

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/terminal.h"
#include "support/pseudo_terminal_posix.h"

namespace quorrin {
namespace {

// Points descriptor `fd` at `target` for as long as it lives.
class Redirect {
 public:
  // The member order matters: `saved_` duplicates the old descriptor before the body replaces it.
  Redirect(int fd, int target) : fd_(fd), saved_(dup(fd)) {
    // Text still buffered in stdio belongs to the old target, so it must leave before the
    // descriptor changes underneath it.
    std::fflush(stdout);
    dup2(target, fd);
  }
  // Puts the saved descriptor back, then drops the duplicate. The target stays open and remains
  // the caller's to close.
  ~Redirect() {
    dup2(saved_, fd_);
    close(saved_);
  }
  // A copy would restore and close `saved_` a second time.
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

// Sets (or with null unsets) an environment variable for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value is copied into a string because the pointer from `getenv` may not survive the
    // `setenv` or `unsetenv` below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* name_;
  // Empty means the variable was unset, which differs from one set to an empty string.
  std::optional<std::string> old_;
};

// Reads until end of input or an error. On a pipe the end comes only when every write descriptor
// is closed, so callers close theirs first or this blocks.
std::string readAll(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
  return bytes;
}

TEST(PosixTerminal, WritesOnlyPlainTextIntoAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The environment would allow colours here, so an escape byte in the output could not be excused
  // by these two variables.
  const ScopedEnv term("TERM", "xterm-256color");
  const ScopedEnv noColor("NO_COLOR", nullptr);
  std::string rule;
  {
    // Declared before the terminal so that it is destroyed after it: anything the terminal writes
    // while going away still lands in the pipe.
    const Redirect out(STDOUT_FILENO, fds[1]);
    const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    EXPECT_FALSE(terminal->isConsole());
    EXPECT_EQ(terminal->columns(), 0);
    useTerminal(*terminal);
    setTextColor(15);
    printText("Title", true);
    setTextColor(8);
    printText("x");
    // "x" fills column 1 and eight spaces follow, which puts "y" in column 10. On a pipe the gap
    // has to be real spaces, since no cursor move is sent.
    tabToColumn(10);
    printText("y");
    moveCursor(1, 1);
    rule = repeatChar(3, RULE_CODE);
    printText(rule, true);
    terminal->moveCursor(CursorPosition{3, 3}, CursorPosition{1, 1});
    terminal->rowFilled();
    finishConsole();
  }
  // The redirect has already given up its duplicate, so this closes the last write end and lets
  // `readAll` finish.
  close(fds[1]);
  const std::string bytes = readAll(fds[0]);
  close(fds[0]);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_EQ(bytes, "Title\nx        y" + rule + "\n");
}

TEST(PosixTerminal, EachByteFromAPipeIsAKeyThenTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const Redirect in(STDIN_FILENO, fds[0]);
  // Standard input now holds its own duplicate of the read end.
  close(fds[0]);
  const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  EXPECT_FALSE(terminal->keysFromTerminal());

  // With the write end open, an empty pipe means no key yet; only after it is closed does the same
  // call report the end of input.
  EXPECT_EQ(terminal->readKeyByte(0), KEY_NONE);  // nothing written yet
  ASSERT_EQ(write(fds[1], "y\x1b[A", 4), 4);
  close(fds[1]);
  // An arrow's sequence arrives as separate raw bytes; this level does no decoding.
  for (const int expected : {int{'y'}, 0x1b, int{'['}, int{'A'}}) EXPECT_EQ(terminal->readKeyByte(-1), expected);
  EXPECT_EQ(terminal->readKeyByte(-1), KEY_END_OF_INPUT);
  // The end is reported again on later calls, whatever the timeout.
  EXPECT_EQ(terminal->readKeyByte(0), KEY_END_OF_INPUT);
}

// With standard input taken for a list of names, the keys come from the
// terminal the process was started from, and without one no key can arrive;
// standard input is never read for them. Each case runs in a child process
// of a session of its own, with or without a pseudo-terminal as its terminal.
TEST(PosixTerminal, KeysFromTheControllingTerminalLeaveStandardInputAlone) {
  for (const bool withTerminal : {false, true}) {
    SCOPED_TRACE(withTerminal ? "with a terminal" : "without one");
    int master = -1;
    std::string slaveName;
    if (withTerminal) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr)
        GTEST_SKIP() << "no pseudo-terminal here";
      slaveName = ptsname(master);
      ASSERT_EQ(write(master, "k", 1), 1);  // typed before the wait, still queued
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    close(fds[1]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setsid();
      if (withTerminal) {
        const int slave = open(slaveName.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(3);
      }
      dup2(fds[0], STDIN_FILENO);
      int status = 0;
      {
        const std::unique_ptr<Terminal> terminal = makeSystemTerminal(KeySource::ControllingTerminal);
        const int key = terminal->readKeyByte(withTerminal ? 5000 : 0);
        if (key != (withTerminal ? int{'k'} : KEY_END_OF_INPUT)) status = 1;
        if (terminal->keysFromTerminal() != withTerminal) status = 2;
      }
      char kept = 0;
      if (read(STDIN_FILENO, &kept, 1) != 1 || kept != 'y') status = 4;
      _exit(status);
    }
    close(fds[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (master >= 0) close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

class PosixTerminalPty : public testing::PseudoTerminalTest<> {
 protected:
  void SetUp() override {
    PseudoTerminalTest::SetUp();
    // A skip in the base set-up does not end this function by itself, and without a
    // pseudo-terminal there is nothing to size.
    if (IsSkipped()) return;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // True once the terminal is in key-at-a-time input; false after a few
  // seconds without (the backend never switched).
  bool waitForRawInput() const {
    // A steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < giveUp) {
      if ((localFlags() & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Up to `count` bytes the terminal shows, waiting a little for them.
  std::string readShown(std::size_t count) const { return PseudoTerminalTest::readShown(count, 2000); }
};

TEST_F(PosixTerminalPty, RawInputOnlyWhileAKeyIsAwaited) {
  const Redirect in(STDIN_FILENO, slave_);
  const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  ASSERT_TRUE(terminal->keysFromTerminal());
  const tcflag_t before = localFlags();
  EXPECT_NE(before & ICANON, 0u);
  EXPECT_NE(before & ECHO, 0u);

  int key = KEY_NONE;
  // `readKeyByte` blocks, so it runs on a thread of its own while this one looks at the modes in
  // force during the wait.
  std::thread waiter([&] { key = terminal->readKeyByte(-1); });
  const bool raw = waitForRawInput();
  const tcflag_t during = localFlags();
  // If the input never became raw, the line discipline holds "k" back until a newline. Sending one
  // then lets the waiter return, so the test fails instead of hanging in `join`.
  ASSERT_EQ(write(master_, raw ? "k" : "k\n", raw ? 1 : 2), raw ? 1 : 2);
  waiter.join();

  EXPECT_TRUE(raw);
  EXPECT_EQ(during & ECHO, 0u);
  EXPECT_NE(during & ISIG, 0u);  // Ctrl-C still interrupts
  EXPECT_EQ(key, 'k');
  const tcflag_t after = localFlags();
  EXPECT_NE(after & ICANON, 0u);
  EXPECT_NE(after & ECHO, 0u);
}

// The byte arrives while the terminal is still in line mode, so a switch to raw input that
// discarded pending bytes would lose it.
TEST_F(PosixTerminalPty, KeyTypedBeforeTheWaitIsRead) {
  const Redirect in(STDIN_FILENO, slave_);
  const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  ASSERT_EQ(write(master_, "n", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach the line
  // The deadline only keeps a lost byte from hanging the test.
  EXPECT_EQ(terminal->readKeyByte(5000), 'n');
  EXPECT_NE(localFlags() & ICANON, 0u);
}

TEST_F(PosixTerminalPty, InterruptRestoresTheTerminalAndEndsBySignal) {
  // The child inherits a copy of stdio's buffer; emptying it first keeps the text from being
  // written twice.
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    terminal->setColor(15);
    terminal->writeText("Q? [Y/N]");
    terminal->readKeyByte(-1);
    // Reached only if the signal did not end the child; the parent then sees a normal exit with
    // status 3. `_exit` skips the test program's exit handlers.
    _exit(3);
  }
  // Raw mode shows that the child has got as far as waiting for a key, so the signal finds modes
  // that need restoring.
  const bool raw = waitForRawInput();
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(raw);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_NE(localFlags() & ICANON, 0u);
  EXPECT_NE(localFlags() & ECHO, 0u);
  // Default colours again, and the cursor at the start of a line of its own.
  const std::string expected = "\x1b[97mQ? [Y/N]\x1b[0m\r\n";
  EXPECT_EQ(readShown(expected.size()), expected);
}

// A line drawn for the moment (a progress line) is blanked by the restore on
// a signal, first and only while it is marked; an ordinary line is ended.
struct TransientCase {
  const char* name;
  const char* term;
  bool marked;
  bool unmarked;  // marked, then ordinary again before the signal
  const char* tail;  // what the restore writes after the drawn line
};

class PosixTerminalTransient : public PosixTerminalPty,
                               public ::testing::WithParamInterface<TransientCase> {};

TEST_P(PosixTerminalTransient, SignalBlanksOnlyAMarkedLine) {
  const TransientCase& c = GetParam();
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave_, STDOUT_FILENO);
    setenv("TERM", c.term, 1);
    unsetenv("NO_COLOR");
    const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    terminal->setColor(8);
    terminal->writeText("done");
    terminal->writeLineEnd();
    if (c.marked) terminal->markTransientRow(true);
    terminal->writeText("big 40%");
    // "big 40%" is seven characters, so the cursor stands in column 8 of row 2. Going to column 1
    // of the same row takes only the column sequence `\x1b[1G`.
    terminal->moveCursor(CursorPosition{2, 8}, CursorPosition{2, 1});
    if (c.unmarked) terminal->markTransientRow(false);
    terminal->flush();
    // The child signals itself, so the drawing is complete by then and the parent needs no timing.
    raise(SIGINT);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  const bool moves = std::string(c.term) != "dumb";
  // A dumb terminal gets neither colour nor moves. The `\r` before `\n` is added by the terminal's
  // output processing, which this test leaves on.
  const std::string drawn = moves ? "\x1b[90mdone\r\nbig 40%\x1b[1G" : "done\r\nbig 40%";
  const std::string expected = drawn + c.tail;
  const std::string shown = readShown(expected.size());
  EXPECT_EQ(shown, expected) << ::testing::PrintToString(shown);
}

// A marked row is returned to, erased and the colour reset; an unmarked one gets the reset and a
// line end. Under dumb nothing can be erased, so even a marked row is just ended.
INSTANTIATE_TEST_SUITE_P(
    , PosixTerminalTransient,
    ::testing::Values(TransientCase{"Marked", "xterm", true, false, "\r\x1b[K\x1b[0m"},
                      TransientCase{"NotMarked", "xterm", false, false, "\x1b[0m\r\n"},
                      TransientCase{"MarkedThenOrdinary", "xterm", true, true, "\x1b[0m\r\n"},
                      TransientCase{"MarkedUnderDumb", "dumb", true, false, "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShownCase {
  const char* name;
  const char* term;
  // Null leaves the variable unset, while "" sets it to an empty value; the cases tell the two
  // apart.
  const char* noColor;
  const char* shown;
};

class PosixTerminalShown : public PosixTerminalPty,
                           public ::testing::WithParamInterface<ShownCase> {};

TEST_P(PosixTerminalShown, SendsColoursAndMovesOnlyWhereWanted) {
  const ShownCase& c = GetParam();
  struct termios modes {};
  tcgetattr(slave_, &modes);
  modes.c_oflag &= static_cast<tcflag_t>(~OPOST);  // the bytes as sent, no CR added
  tcsetattr(slave_, TCSANOW, &modes);
  const ScopedEnv term("TERM", c.term);
  const ScopedEnv noColor("NO_COLOR", c.noColor);
  bool console = false;
  int columns = 0;
  {
    const Redirect out(STDOUT_FILENO, slave_);
    const std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    console = terminal->isConsole();
    columns = terminal->columns();
    terminal->setColor(15);
    terminal->setColor(15);  // no change, nothing sent
    terminal->writeText("a");
    terminal->setColor(7);
    // Going from row 5 to row 3 is two up, `\x1b[2A`, and column 4 is addressed directly,
    // `\x1b[4G`.
    terminal->moveCursor(CursorPosition{5, 10}, CursorPosition{3, 4});
    terminal->writeText("b");
    // Where moves are possible this sends `\r\n`, and the line end after it adds a bare `\n`; a
    // dumb terminal gets only the latter.
    terminal->rowFilled();
    terminal->writeLineEnd();
    terminal->finish();
    terminal->finish();  // once is enough
  }
  EXPECT_TRUE(console);
  EXPECT_EQ(columns, 80);
  const std::string expected = c.shown;
  const std::string shown = readShown(expected.size());
  EXPECT_EQ(shown, expected) << ::testing::PrintToString(shown);
}

// A non-empty NO_COLOR removes the colours, including the final reset, but keeps the moves. An
// empty one changes nothing, so its bytes equal those of the first case.
INSTANTIATE_TEST_SUITE_P(
    , PosixTerminalShown,
    ::testing::Values(
        ShownCase{"Xterm", "xterm", nullptr, "\x1b[97ma\x1b[39m\x1b[2A\x1b[4Gb\r\n\n\x1b[0m"},
        ShownCase{"NoColor", "xterm", "1", "a\x1b[2A\x1b[4Gb\r\n\n"},
        ShownCase{"EmptyNoColor", "xterm", "", "\x1b[97ma\x1b[39m\x1b[2A\x1b[4Gb\r\n\n\x1b[0m"},
        ShownCase{"Dumb", "dumb", nullptr, "ab\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorrin

#endif  // !defined(_WIN32)
