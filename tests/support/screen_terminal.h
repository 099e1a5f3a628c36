#pragma once
// An in-memory console window for tests: paints cells with their colours,
// following the console rules (wrap right after the last column, a line end
// after a full row leaves the row between untouched, scrolling at the bottom,
// cursor moves outside the window ignored), and serves scripted keys.

#include <deque>
#include <string>
#include <vector>

#include "console/terminal.h"

namespace quorrin::testing {

/// One character cell of the screen.
struct Cell {
  char ch = ' ';
  int color = 7;
};

class ScreenTerminal : public Terminal {
 public:
  /// A window of `columns` x `rows`; rows 0 is a window of unknown height that
  /// grows as it is printed (as the POSIX terminal reports itself). Columns 0
  /// acts as a pipe (no wrap, no cursor moves), keeping every line in `rowText`.
  ScreenTerminal(int columns, int rows);

  // Terminal
  bool isConsole() const override { return columns_ > 0; }
  int columns() const override { return columns_; }
  int rows() const override { return rows_; }
  bool utf8() const override { return false; }
  void writeText(std::string_view bytes) override;
  void writeLineEnd() override;
  void setColor(int foreground) override { color_ = foreground; }
  void moveCursor(CursorPosition from, CursorPosition to) override;
  void flush() override {
    if (pending_ > 0) ++flushes_;
    pending_ = 0;
  }
  int readKeyByte(int timeoutMs) override;
  void markTransientRow(bool transient) override { transientRow_ = transient ? cursor_.row : 0; }
  bool keysFromTerminal() const override { return keysFromTerminal_; }
  bool keysPrefixed() const override { return keysPrefixed_; }
  bool batchesLines() const override { return batchesLines_; }

  /// Queues key bytes; after them input ends when `endOfInput` was set.
  void queueKeys(const std::string& bytes) { keys_.insert(keys_.end(), bytes.begin(), bytes.end()); }
  void setEndOfInput(bool ended) { endOfInput_ = ended; }
  void setKeysFromTerminal(bool fromTerminal) { keysFromTerminal_ = fromTerminal; }
  /// Serves keys as a console that sends SPECIAL_KEY pairs (no escape sequences).
  void setKeysPrefixed(bool prefixed) {
    keysPrefixed_ = prefixed;
    if (prefixed) keysFromTerminal_ = false;
  }
  /// Lets the console hold whole lines back, as off a terminal.
  void setBatchesLines(bool batches) { batchesLines_ = batches; }
  /// Writes, line ends and moves not yet handed over by a flush.
  int pending() const { return pending_; }
  /// Flushes that handed something over.
  int flushes() const { return flushes_; }
  /// Number of blocking reads made (a wait that found no key and no end).
  int blockingReads() const { return blockingReads_; }

  /// Text of row `row` (from 1), trailing blanks removed.
  std::string rowText(int row) const;
  /// Colour of the cell at (row, column).
  int colorAt(int row, int column) const;
  char charAt(int row, int column) const;
  /// Every row joined by "\n", trailing blank rows dropped.
  std::string screenText() const;
  CursorPosition cursor() const { return cursor_; }
  int currentColor() const { return color_; }
  /// The row marked as holding a transient line; 0 when none is.
  int transientRow() const { return transientRow_; }

 private:
  void newRow();
  int columns_;
  int rows_;
  std::vector<std::vector<Cell>> cells_;
  CursorPosition cursor_;
  int color_ = 7;
  std::deque<unsigned char> keys_;
  bool endOfInput_ = true;
  bool keysFromTerminal_ = true;
  bool keysPrefixed_ = false;
  bool batchesLines_ = false;
  int blockingReads_ = 0;
  int pending_ = 0;
  int flushes_ = 0;
  int transientRow_ = 0;
};

}  // namespace quorrin::testing
