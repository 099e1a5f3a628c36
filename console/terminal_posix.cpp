// The console on a POSIX terminal: standard output with ANSI sequences,
// standard input switched to key-at-a-time input while a key is awaited.
//
// A broken pipe ends nothing: a console reader that goes away (`quorrin ...
// | head`) must not kill the program halfway through writing the page;
// console output then stops quietly and the run finishes as usual.

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>

#include "console/ansi.h"
#include "console/terminal.h"
#include "console/text_width.h"
#include "system/retry.h"
#include "system/termination.h"

namespace quorrin {
namespace {

// What a signal handler or the exit hook needs to put the terminal back; set
// only from the one thread, read from the handler.
struct termios savedInput;
struct termios rawModes;  // what the key wait switched to, for going on after a stop
volatile std::sig_atomic_t rawInputActive = 0;
volatile std::sig_atomic_t continuedAfterStop = 0;
volatile std::sig_atomic_t colourChanged = 0;
volatile std::sig_atomic_t terminalMidLine = 0;  // the terminal's cursor is not at a line start
// The cursor's row holds a line drawn only for the moment (a progress line).
volatile std::sig_atomic_t transientRow = 0;
// The controlling terminal while a prompt is shown there beside redirected output.
volatile std::sig_atomic_t keyboardFd = -1;
volatile std::sig_atomic_t keyboardMidLine = 0;
// Where the keys are read: standard input, or the controlling terminal.
volatile std::sig_atomic_t keyInputFd = STDIN_FILENO;
// Whole lines held back off a terminal, not yet handed over: the first
// heldLength bytes at heldText. 0 while they are being written (or moved),
// so that a handler never writes them twice or from freed memory.
const char* volatile heldText = nullptr;
volatile std::sig_atomic_t heldLength = 0;

// A run ended by a signal still hands over the lines it printed.
void writeHeldLines() {
  const std::sig_atomic_t length = heldLength;
  heldLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t done = 0;
  while (length > 0 && done < static_cast<std::size_t>(length)) {
    const ssize_t written = write(STDOUT_FILENO, heldText + done, static_cast<std::size_t>(length) - done);
    if (written <= 0 && errno != EINTR) break;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
}

void restoreInput() {
  if (rawInputActive) {
    rawInputActive = 0;
    tcsetattr(keyInputFd, TCSANOW, &savedInput);
  }
}

void resetColours() {
  if (colourChanged) {
    colourChanged = 0;
    const ssize_t ignored = write(STDOUT_FILENO, ANSI_RESET, std::strlen(ANSI_RESET));
    (void)ignored;
  }
}

// Async-signal-safe: only tcsetattr and write. Runs after every file
// action, as the last thing before the process ends by the signal.
void restoreOnSignal() {
  writeHeldLines();
  // A progress line would stay under the shell's "^C" and the prompt after
  // it: the row is blanked and the cursor left at its start, where a run
  // without it would have left the cursor.
  if (transientRow) {
    transientRow = 0;
    terminalMidLine = 0;
    static const char blank[] = "\r\x1b[K";
    const ssize_t ignored = write(STDOUT_FILENO, blank, sizeof blank - 1);
    (void)ignored;
  }
  restoreInput();
  resetColours();
  // With echo off no "^C" moved the cursor on; the shell's next words would
  // otherwise follow the prompt on its line.
  if (terminalMidLine) {
    terminalMidLine = 0;
    const ssize_t ignored = write(STDOUT_FILENO, "\n", 1);
    (void)ignored;
  }
  if (keyboardMidLine && keyboardFd >= 0) {
    keyboardMidLine = 0;
    const ssize_t ignored = write(keyboardFd, "\n", 1);
    (void)ignored;
  }
}

// Ctrl-Z: the shell gets the terminal back as it left it, with no progress
// line under its words (the line is drawn again as the run goes on).
// Async-signal-safe: only tcsetattr and write. The key wait stays on and
// takes raw input again when the process goes on.
void giveBackOnStop() {
  if (transientRow) {
    static const char blank[] = "\r\x1b[K";
    const ssize_t ignored = write(STDOUT_FILENO, blank, sizeof blank - 1);
    (void)ignored;
  }
  if (rawInputActive) tcsetattr(keyInputFd, TCSANOW, &savedInput);
}

void noteContinue() { continuedAfterStop = 1; }

void restoreAtExit() {
  restoreInput();
  resetColours();
}

void installRestoreHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  addCleanUp(CleanUpStage::Terminal, restoreOnSignal);
  setStopActions(giveBackOnStop, noteContinue);
  keepBrokenPipesFromKilling();
  std::atexit(restoreAtExit);
}

// The locale's character set, asked once without changing the process locale.
bool localeIsUtf8() {
  static const bool utf8 = [] {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    bool result = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      result = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    return result;
  }();
  return utf8;
}

// Key-at-a-time input without echo for as long as it lives. ISIG stays on,
// so Ctrl-C raises SIGINT as at any other time. TCSANOW keeps bytes already
// typed: they become readable the moment canonical input is off.
class RawInput {
 public:
  explicit RawInput(bool terminal) {
    if (!terminal || rawInputActive) return;
    struct termios saved {};
    if (tcgetattr(keyInputFd, &saved) != 0) return;
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    savedInput = saved;
    rawModes = raw;
    rawInputActive = 1;  // before the switch, so a signal in between restores
    if (tcsetattr(keyInputFd, TCSANOW, &raw) != 0) {
      rawInputActive = 0;
      return;
    }
    owner_ = true;
  }
  ~RawInput() {
    if (owner_) restoreInput();
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

 private:
  bool owner_ = false;
};

constexpr std::size_t FLUSH_AT = 8192;
constexpr std::size_t LINE_KEPT = 16384;

class PosixTerminal : public Terminal {
 public:
  explicit PosixTerminal(KeySource keys) {
    outputIsTerminal_ = isatty(STDOUT_FILENO) == 1;
    if (keys == KeySource::ControllingTerminal) {
      keys_ = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
      if (keys_ < 0) inputEnded_ = true;  // no terminal: no key can ever arrive
    }
    keyInputFd = keys_ >= 0 ? keys_ : STDIN_FILENO;
    inputIsTerminal_ = keys_ >= 0 && isatty(keys_) == 1;
    columns();
    const char* term = std::getenv("TERM");
    const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
    colours_ = colorsWanted(outputIsTerminal_, std::getenv("NO_COLOR"), term);
    moves_ = outputIsTerminal_ && !dumb;
    utf8_ = localeIsUtf8();
  }
  ~PosixTerminal() override {
    flush();
    if (keyboard_ >= 0) {
      keyboardFd = -1;
      ::close(keyboard_);
    }
    if (keys_ != STDIN_FILENO && keys_ >= 0) {
      keyInputFd = STDIN_FILENO;
      ::close(keys_);
    }
  }

  bool isConsole() const override { return outputIsTerminal_; }
  bool batchesLines() const override { return !outputIsTerminal_; }
  // Asked afresh each time, so that the lines follow a window whose width
  // changes; the last width known where the terminal tells none.
  int columns() const override {
    struct winsize size {};
    if (outputIsTerminal_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) columns_ = size.ws_col;
    return columns_;
  }
  // Unbounded: the console counts rows logically and moves relatively, so a
  // saved position stays reachable after the screen scrolled.
  int rows() const override { return 0; }
  bool utf8() const override { return utf8_; }

  void writeText(std::string_view bytes) override { append(bytes); }
  void writeLineEnd() override {
    append("\n");
    // A whole line: what a handler may write from now on, unless a write
    // of the buffer is under way.
    if (!outputIsTerminal_ && !outputClosed_ && !flushing_) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      heldLength = static_cast<std::sig_atomic_t>(buffer_.size());
    }
  }

  void setColor(int foreground) override {
    if (!colours_ || foreground == colour_) return;
    const std::string sgr = ansiColor(foreground);
    if (sgr.empty()) return;
    append(sgr);
    colour_ = foreground;
    colourChanged = 1;
  }

  void moveCursor(CursorPosition from, CursorPosition to) override {
    if (!moves_) return;
    const std::string move = ansiMove(from, to);
    if (move.empty()) return;
    append(move);
    // The row's text is no longer what was written on it in order.
    lineKnown_ = false;
    line_.clear();
  }
  bool canMoveCursor() const override { return moves_; }

  void markTransientRow(bool transient) override {
    // The blanking must have reached the terminal before the row counts as
    // ordinary; while it is marked, an erase of a row not yet drawn is harmless.
    if (!transient) flush();
    transientRow = transient && moves_ ? 1 : 0;
  }

  // Terminals hold the cursor on the last column until the next character;
  // going on to the next row now keeps them where the console layer counts.
  // The line goes on over the next row: a prompt drawn again is drawn whole.
  void rowFilled() override {
    if (moves_) append("\r\n", true);
  }

  void finish() override {
    if (colourChanged) append(ANSI_RESET);
    colour_ = 7;
    flush();
    colourChanged = 0;
  }

  void flush() override {
    // Handed over by this write, or lost with it: never by a handler too.
    heldLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    flushing_ = true;
    std::size_t done = 0;
    while (done < buffer_.size() && !outputClosed_) {
      const ssize_t written =
          retryInterrupted([&] { return write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done); });
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      } else {
        // EPIPE, a full disk or a closed descriptor: console output is lost,
        // the run goes on.
        outputClosed_ = true;
      }
    }
    if (outputIsTerminal_ && done > 0) terminalMidLine = buffer_[done - 1] != '\n';
    buffer_.clear();
    flushing_ = false;
  }

  int readKeyByte(int timeoutMs) override {
    flush();
    if (inputEnded_) return KEY_END_OF_INPUT;
    RawInput raw(inputIsTerminal_);
    continuedAfterStop = 0;
    for (;;) {
      struct pollfd input {keys_, POLLIN, 0};
      const int ready = retryInterrupted([&] {
        // A continue after a stop interrupts the wait: raw input and the
        // prompt come back before it goes on.
        if (continuedAfterStop) {
          continuedAfterStop = 0;
          resumeKeyWait();
        }
        return poll(&input, 1, timeoutMs < 0 ? -1 : timeoutMs);
      });
      if (ready == 0) return KEY_NONE;
      if (ready < 0 || (input.revents & POLLNVAL) != 0) return endOfInput();
      unsigned char byte = 0;
      const ssize_t got = retryInterrupted([&] { return read(keys_, &byte, 1); });
      if (got == 1) return byte;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (timeoutMs < 0) continue;
        return KEY_NONE;
      }
      return endOfInput();  // end of file or a read error
    }
  }

  bool keysFromTerminal() const override { return inputIsTerminal_; }

  // The prompt goes to /dev/tty as plain text: control bytes of a name show
  // as "?", as on the console, and the width is counted the same way.
  void showAtKeyboard(std::string_view text) override {
    if (outputIsTerminal_ || !inputIsTerminal_ || keyboardWidth_ >= 0) return;
    if (keyboard_ < 0) {
      keyboard_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (keyboard_ < 0) return;
      keyboardFd = keyboard_;
    }
    std::string shown;
    int width = 0;
    while (!text.empty()) {
      const Glyph glyph = nextGlyph(text, utf8_);
      if (glyph.control) shown += '?';
      else shown.append(text.substr(0, glyph.length));
      width += glyph.control ? 1 : glyph.width;
      text.remove_prefix(glyph.length);
    }
    keyboardWidth_ = width;
    keyboardMidLine = width > 0;
    keyboardShown_ = shown;
    writeKeyboard(shown);
  }

  void finishAtKeyboard(bool blank) override {
    if (keyboardWidth_ < 0) return;
    const int width = keyboardWidth_;
    keyboardWidth_ = -1;
    keyboardMidLine = 0;
    if (width == 0) return;
    struct winsize size {};
    const int columns = ioctl(keyboard_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    // Rows above the last one the prompt took; a terminal holds the cursor in
    // the last column of a full row, so a row filled exactly adds none.
    const int rowsUp = columns > 0 ? (width - 1) / columns : 0;
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + a temporary
    // string for an overlapping copy (-Wrestrict), a user's build must be quiet.
    std::string back = "\r";
    if (rowsUp > 0) back.append("\x1b[").append(std::to_string(rowsUp)).append("A");
    if (!blank || (rowsUp > 0 && !moves())) {
      writeKeyboard("\n");
    } else {
      writeKeyboard(back + std::string(static_cast<std::size_t>(width), ' ') + back);
    }
  }

 private:
  // `wrap`: the bytes only take the line on to its next row.
  void append(std::string_view bytes, bool wrap = false) {
    if (outputClosed_) return;
    // Memory that moves is none that a handler may write from.
    const std::sig_atomic_t held = heldLength;
    const bool moves = buffer_.size() + bytes.size() > buffer_.capacity();
    if (moves) heldLength = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    buffer_.append(bytes);
    heldText = buffer_.data();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (moves) heldLength = held;
    keepLine(bytes, wrap);
    if (buffer_.size() >= FLUSH_AT) flush();
  }

  // What the terminal shows of the current line, as written since it began
  // (over every row it wrapped onto), so that the prompt can be drawn again
  // after a stop; not kept past a cursor move or a line longer than any
  // prompt.
  void keepLine(std::string_view bytes, bool wrap) {
    if (!outputIsTerminal_) return;
    const std::size_t end = wrap ? std::string_view::npos : bytes.rfind('\n');
    if (end != std::string_view::npos) {
      line_.clear();
      lineKnown_ = true;
      bytes.remove_prefix(end + 1);
    }
    if (!lineKnown_) return;
    if (line_.size() + bytes.size() > LINE_KEPT) {
      lineKnown_ = false;
      line_.clear();
      return;
    }
    line_.append(bytes);
  }

  // After a stop: raw input again, and the prompt drawn again from the start
  // of the row the cursor is on (below the shell's lines after `fg`).
  void resumeKeyWait() {
    if (!rawInputActive) return;
    tcsetattr(keyInputFd, TCSANOW, &rawModes);
    if (lineKnown_ && !line_.empty()) {
      const std::string again = "\r" + line_;
      writeAll(STDOUT_FILENO, again);
    }
    if (keyboardWidth_ > 0 && !keyboardShown_.empty()) writeKeyboard("\r" + keyboardShown_);
  }

  void writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = retryInterrupted([&] { return write(fd, bytes.data() + done, bytes.size() - done); });
      if (written <= 0) return;
      done += static_cast<std::size_t>(written);
    }
  }

  bool moves() const {
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
  }

  void writeKeyboard(std::string_view bytes) { writeAll(keyboard_, bytes); }

  int endOfInput() {
    inputEnded_ = true;
    return KEY_END_OF_INPUT;
  }

  bool outputIsTerminal_ = false;
  bool inputIsTerminal_ = false;
  bool colours_ = false;
  bool moves_ = false;
  bool utf8_ = false;
  mutable int columns_ = 0;
  int colour_ = 7;  // the terminal's default foreground, as found
  bool outputClosed_ = false;
  bool inputEnded_ = false;
  int keys_ = STDIN_FILENO;  // where the keys are read
  int keyboard_ = -1;       // /dev/tty, opened for the first prompt shown there
  int keyboardWidth_ = -1;  // columns of the prompt shown there; -1 when none
  std::string keyboardShown_;  // the bytes of that prompt
  std::string buffer_;
  bool flushing_ = false;  // flush is writing buffer_
  std::string line_;        // the current row's bytes, while lineKnown_
  bool lineKnown_ = true;
};

}  // namespace

std::unique_ptr<Terminal> makeSystemTerminal(KeySource keys) {
  installRestoreHooks();
  return std::make_unique<PosixTerminal>(keys);
}

}  // namespace quorrin
