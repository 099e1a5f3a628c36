#pragma once
// The platform seam of the console: the few primitives the console layer
// needs from a real terminal. One backend per platform (terminal_posix.cpp,
// terminal_windows.cpp), each of which registers its restore with the
// clean-up list of system/termination.h, so a terminating signal or console
// event leaves the terminal as it was found; tests use an in-memory screen.

#include <memory>
#include <string>
#include <string_view>

namespace quorrin {

/// A cursor position, row and column counted from 1.
struct CursorPosition {
  int row = 1;
  int column = 1;
};

/// Result of reading one key byte.
enum : int {
  KEY_NONE = -1,          ///< no byte arrived within the time asked for
  KEY_END_OF_INPUT = -2,  ///< no byte can ever arrive again
};

/// What the console layer asks of the platform. All calls come from one thread.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// True when standard output is an interactive console; only then may the
  /// backend emit anything but the plain text.
  virtual bool isConsole() const = 0;
  /// Columns per row; 0 when the output is not a console or reports none.
  virtual int columns() const = 0;
  /// Rows of the window; 0 when unknown, then the window is taken as unbounded.
  virtual int rows() const = 0;
  /// True when text is shown as UTF-8 (decides how many columns a byte
  /// sequence takes).
  virtual bool utf8() const = 0;
  /// The bytes that draw one cell of the horizontal rule: the box-drawing
  /// line where the character set has one, "-" otherwise.
  virtual std::string ruleGlyph() const { return utf8() ? "\xE2\x94\x80" : "-"; }

  /// Writes text bytes at the cursor; the console layer has already accounted
  /// for the columns they take. Contains no line end.
  virtual void writeText(std::string_view bytes) = 0;
  /// A line end: the cursor goes to column 1 of the next row.
  virtual void writeLineEnd() = 0;
  /// Foreground colour 0..15 of the 16-colour palette (1 blue, 2 green,
  /// 4 red, 8 bright), on black.
  virtual void setColor(int foreground) = 0;
  /// Moves the cursor from `from` (where the console layer knows it is) to `to`.
  virtual void moveCursor(CursorPosition from, CursorPosition to) = 0;
  /// False when the cursor cannot be placed (a terminal that takes no
  /// control sequences); moves are then not attempted.
  virtual bool canMoveCursor() const { return isConsole(); }
  /// Hands the backend's output to the device; called before every wait.
  virtual void flush() = 0;
  /// True when whole lines may be held back and handed over together (the
  /// output is no terminal, so no one watches a line being drawn); the
  /// console layer then says when they go.
  virtual bool batchesLines() const { return false; }
  /// The text just written filled the last column: the console now takes the
  /// cursor to be at column 1 of the next row. A device that defers the wrap
  /// until the next character moves there now, so a line end or a cursor move
  /// that follows acts from the same place on screen as in the console layer.
  virtual void rowFilled() {}
  /// `transient` true: the row the cursor is on holds a line drawn only for
  /// the moment (a progress line), which the restore on a terminating signal
  /// blanks before anything else, so nothing of it outlives the process.
  /// False once the row is blank again; output not yet handed over goes out
  /// first. Only a device that takes cursor moves acts on it.
  virtual void markTransientRow(bool transient) { (void)transient; }
  /// Leaves the device as the program found it: default colours, output
  /// handed over. Called once on the way out; harmless when repeated.
  virtual void finish() {
    setColor(7);
    flush();
  }

  /// Where the keys come from a terminal that the output is not (the output
  /// redirected into a file), shows `text` on that terminal too, so the user
  /// sees what is asked; elsewhere does nothing.
  virtual void showAtKeyboard(std::string_view text) { (void)text; }
  /// Takes back what showAtKeyboard showed: blanks it and leaves the cursor
  /// where it began, or with `blank` false ends its line instead.
  virtual void finishAtKeyboard(bool blank) { (void)blank; }

  /// Reads one key byte. timeoutMs < 0 blocks until a byte or end of input;
  /// 0 returns at once. Returns the byte (0..255), KEY_NONE or KEY_END_OF_INPUT.
  virtual int readKeyByte(int timeoutMs) = 0;
  /// True when key bytes come from an interactive terminal (escape sequences
  /// of special keys are decoded only then).
  virtual bool keysFromTerminal() const = 0;
  /// True when key bytes come already in the console's form: SPECIAL_KEY and
  /// the byte after it are one key (a typed byte 255 arrives doubled).
  virtual bool keysPrefixed() const { return false; }
};

/// Where the keys come from.
enum class KeySource {
  StandardInput,
  /// The terminal the process was started from, standard input being taken
  /// for something else: without one no key can arrive.
  ControllingTerminal,
};

/// The terminal of this process: standard output, and the keys from `keys`.
std::unique_ptr<Terminal> makeSystemTerminal(KeySource keys = KeySource::StandardInput);

}  // namespace quorrin
