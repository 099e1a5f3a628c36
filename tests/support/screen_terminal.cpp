#include "support/screen_terminal.h"

namespace quorrin::testing {

ScreenTerminal::ScreenTerminal(int columns, int rows)
    : columns_(columns < 0 ? 0 : columns), rows_(columns > 0 && rows > 0 ? rows : 0) {
  const int start = rows_ > 0 ? rows_ : 1;
  cells_.assign(static_cast<std::size_t>(start),
                std::vector<Cell>(static_cast<std::size_t>(columns_)));
}

// The cursor goes down one row; past the bottom the contents scroll up. The
// row is made before the cursor moves, so one that cannot be allocated (the
// memory cases) leaves the screen as it was, as a real device's would be.
void ScreenTerminal::newRow() {
  if (rows_ > 0 && cursor_.row >= rows_) {
    cells_.emplace_back(static_cast<std::size_t>(columns_));
    cells_.erase(cells_.begin());
    cursor_.row = rows_;
  } else {
    while (static_cast<int>(cells_.size()) < cursor_.row + 1) {
      cells_.emplace_back(static_cast<std::size_t>(columns_));
    }
    ++cursor_.row;
  }
  cursor_.column = 1;
}

void ScreenTerminal::writeText(std::string_view bytes) {
  ++pending_;
  for (const char ch : bytes) {
    std::vector<Cell>& line = cells_[static_cast<std::size_t>(cursor_.row - 1)];
    if (columns_ == 0 && static_cast<int>(line.size()) < cursor_.column) {
      line.resize(static_cast<std::size_t>(cursor_.column));  // a pipe's line just grows
    }
    line[static_cast<std::size_t>(cursor_.column - 1)] = Cell{ch, color_};
    ++cursor_.column;
    // The wrap comes right after the last column, not with the next character.
    if (columns_ > 0 && cursor_.column > columns_) newRow();
  }
}

void ScreenTerminal::writeLineEnd() {
  ++pending_;
  newRow();
}

void ScreenTerminal::moveCursor(CursorPosition /*from*/, CursorPosition to) {
  if (columns_ == 0) return;
  ++pending_;
  const int bottom = rows_ > 0 ? rows_ : static_cast<int>(cells_.size());
  if (to.row < 1 || to.column < 1 || to.column > columns_ || to.row > bottom) return;
  cursor_ = to;
}

int ScreenTerminal::readKeyByte(int timeoutMs) {
  if (!keys_.empty()) {
    const unsigned char byte = keys_.front();
    keys_.pop_front();
    return byte;
  }
  if (endOfInput_) return KEY_END_OF_INPUT;
  // A real blocking read would wait for the user; here it returns empty and
  // is counted, so a test sees the wait instead of hanging in it.
  if (timeoutMs < 0) ++blockingReads_;
  return KEY_NONE;
}

std::string ScreenTerminal::rowText(int row) const {
  if (row < 1 || row > static_cast<int>(cells_.size())) return {};
  std::string text;
  for (const Cell& cell : cells_[static_cast<std::size_t>(row - 1)]) text.push_back(cell.ch);
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

int ScreenTerminal::colorAt(int row, int column) const {
  if (row < 1 || row > static_cast<int>(cells_.size())) return Cell{}.color;
  const std::vector<Cell>& line = cells_[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(line.size())) return Cell{}.color;
  return line[static_cast<std::size_t>(column - 1)].color;
}

char ScreenTerminal::charAt(int row, int column) const {
  if (row < 1 || row > static_cast<int>(cells_.size())) return Cell{}.ch;
  const std::vector<Cell>& line = cells_[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(line.size())) return Cell{}.ch;
  return line[static_cast<std::size_t>(column - 1)].ch;
}

std::string ScreenTerminal::screenText() const {
  int last = static_cast<int>(cells_.size());
  while (last > 0 && rowText(last).empty()) --last;
  std::string text;
  for (int row = 1; row <= last; ++row) {
    if (row > 1) text += '\n';
    text += rowText(row);
  }
  return text;
}

}  // namespace quorrin::testing
