#include "console/console.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>

#include "console/key_decoder.h"
#include "console/shown_name.h"
#include "console/text_width.h"
#include "system/before_blocking.h"

namespace quorrin {
namespace {

// The rest of an escape sequence arrives in the same burst as its ESC; a
// longer pause means Escape was pressed alone.
constexpr int ESCAPE_BURST_MS = 30;

// Off a terminal, whole lines are held and handed over together: one write
// for many lines. They go out before this thread waits for anything or
// starts on something slow (beforeBlocking), and once the oldest of them is
// this old at the next line, so that each still reaches its reader within
// 100 ms of being printed, as a line handed over at once would.
constexpr std::chrono::milliseconds HELD_AT_MOST{50};

// The console's own record of the screen: where the cursor is (the terminal
// is never asked), the colour, and keys read but not yet taken.
struct ConsoleState {
  Terminal* terminal = nullptr;
  int row = 1;
  int column = 1;
  int maxRow = 1;  // bottom-most row reached, for windows of unknown height
  int color = 7;
  std::string pendingBytes;  // key bytes not yet making a whole key
  std::deque<std::string> keys;
  bool inputEnded = false;
  int bursts = 0;  // ConsoleBurst guards alive
  bool held = false;  // lines are held back, the oldest since heldSince
  std::chrono::steady_clock::time_point heldSince;
  // Kept from call to call, so a line per file allocates nothing.
  std::string run;   // printText's bytes for the next write
  std::string line;  // printNameLine's line
};

ConsoleState state;

Terminal& terminal() {
  if (state.terminal == nullptr) useSystemTerminal();
  return *state.terminal;
}

void handOver() {
  state.held = false;
  terminal().flush();
}

// The printing thread's hook before it blocks.
bool handOverHeld() {
  if (!state.held) return false;
  handOver();
  return true;
}

// Output goes to the device once a line or a redraw is whole, unless a burst
// holds it for the lines that follow, or lines off a terminal are batched.
void lineOrRedrawDone() {
  if (state.bursts != 0) return;
  Terminal& out = terminal();
  if (!out.batchesLines()) {
    out.flush();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!state.held) {
    state.held = true;
    state.heldSince = now;
    beforeBlockingHook = handOverHeld;
  } else if (now - state.heldSince >= HELD_AT_MOST) {
    handOver();
  }
}

void advanceRow() {
  const int rows = terminal().rows();
  ++state.row;
  if (rows > 0 && state.row > rows) state.row = rows;  // the window scrolled
  if (state.row > state.maxRow) state.maxRow = state.row;
}

void endLine() {
  terminal().writeLineEnd();
  state.column = 1;
  advanceRow();
}

// Reads one key byte into pendingBytes; false when none came.
bool readKeyByte(int timeoutMs) {
  if (state.inputEnded) return false;
  const int byte = terminal().readKeyByte(timeoutMs);
  if (byte == KEY_END_OF_INPUT) {
    state.inputEnded = true;
    return false;
  }
  if (byte < 0) return false;
  state.pendingBytes.push_back(static_cast<char>(byte));
  return true;
}

// Turns the pending bytes into keys. Bytes from a pipe are keys one by one;
// from a terminal, an escape sequence cut short waits for the rest of its burst.
void decodePendingBytes() {
  const bool fromTerminal = terminal().keysFromTerminal();
  const bool prefixed = terminal().keysPrefixed();
  std::string& bytes = state.pendingBytes;
  while (!bytes.empty()) {
    if (prefixed && static_cast<unsigned char>(bytes.front()) == SPECIAL_KEY) {
      if (bytes.size() < 2 && readKeyByte(ESCAPE_BURST_MS)) continue;
      const std::size_t used = bytes.size() < 2 ? 1 : 2;
      state.keys.push_back(bytes.substr(0, used));
      bytes.erase(0, used);
      continue;
    }
    if (!fromTerminal) {
      state.keys.emplace_back(1, bytes.front());
      bytes.erase(0, 1);
      continue;
    }
    DecodedKey decoded = decodeKey(bytes, !state.inputEnded);
    if (decoded.used == 0) {
      if (readKeyByte(ESCAPE_BURST_MS)) continue;
      decoded = decodeKey(bytes, false);
    }
    bytes.erase(0, decoded.used);
    if (!decoded.key.empty()) state.keys.push_back(std::move(decoded.key));
  }
}

}  // namespace

void useTerminal(Terminal& terminal) {
  state = ConsoleState{};
  state.terminal = &terminal;
}

void releaseTerminal() { state = ConsoleState{}; }

void useSystemTerminal(KeySource keys) {
  static const std::unique_ptr<Terminal> system = makeSystemTerminal(keys);
  useTerminal(*system);
}

void printText(std::string_view text, bool lineEnd) {
  Terminal& out = terminal();
  const bool console = out.isConsole();
  const int width = console ? out.columns() : 0;
  const bool utf8 = out.utf8();
  std::string& run = state.run;  // bytes handed over in one write
  run.clear();
  auto writeRun = [&] {
    if (!run.empty()) out.writeText(run);
    run.clear();
  };
  auto rowDone = [&] {
    writeRun();
    out.rowFilled();
    state.column = 1;
    advanceRow();
  };

  bool lineEnded = false;
  std::size_t at = 0;
  while (at < text.size()) {
    // Printable ASCII goes in runs, a column a byte, up to the end of the row:
    // nothing in it to replace, and nothing wide to move on early.
    std::size_t plain = plainAsciiLength(text.substr(at));
    while (plain > 0) {
      std::size_t take = plain;
      if (width > 0) take = std::min(take, static_cast<std::size_t>(std::max(1, width - state.column + 1)));
      run.append(text.substr(at, take));
      at += take;
      plain -= take;
      state.column += static_cast<int>(take);
      if (width > 0 && state.column > width) rowDone();
    }
    if (at == text.size()) break;
    if (text[at] == '\n') {
      writeRun();
      endLine();
      lineEnded = true;
      ++at;
      continue;
    }
    const Glyph glyph = nextGlyph(text.substr(at), utf8);
    std::string_view bytes = text.substr(at, glyph.length);
    at += glyph.length;
    int columns = glyph.width;
    if (glyph.control && console) {
      // A control byte in a name would act on the terminal (an escape
      // sequence could rewrite the screen); show it as a mark instead.
      bytes = "?";
      columns = 1;
    }
    // A wide character that no longer fits goes whole to the next row, as
    // terminals draw it.
    if (width > 0 && columns > 1 && state.column > 1 && state.column + columns - 1 > width) {
      state.column = 1;
      advanceRow();
    }
    run.append(bytes);
    state.column += columns;
    if (width > 0 && state.column > width) rowDone();
  }
  writeRun();
  if (lineEnd) endLine();
  // The lines of one text go out together.
  if (lineEnd || lineEnded) lineOrRedrawDone();
}

void printNameLine(std::string_view text, std::string_view name) {
  std::string& line = state.line;
  line.assign(text);
  appendShownName(line, name);
  printText(line, true);
}

void printLineEnd() {
  endLine();
  lineOrRedrawDone();
}

void flushConsole() { handOver(); }

ConsoleBurst::ConsoleBurst() { ++state.bursts; }

ConsoleBurst::~ConsoleBurst() {
  // A console swapped meanwhile (tests) started with no burst of its own.
  if (state.bursts > 0 && --state.bursts == 0) terminal().flush();
}

void tabToColumn(int column) {
  if (column < 1) column = 1;
  if (state.column > column) printLineEnd();
  // Spaces reach the column on a console and in a pipe alike; the cells they
  // cross are the blank rest of this row.
  printText(spaces(column - state.column));
}

void setTextColor(int colour) {
  if (colour < 0 || colour > 15) return;
  state.color = colour;
  terminal().setColor(colour);
}

int consoleColumns() {
  Terminal& out = terminal();
  return out.isConsole() ? out.columns() : 0;
}

int cursorRow() { return state.row; }

int cursorColumn() { return state.column; }

bool cursorMovable() {
  const Terminal& out = terminal();
  return out.isConsole() && out.canMoveCursor();
}

void markTransientLine(bool transient) {
  if (cursorMovable()) terminal().markTransientRow(transient);
}

void moveCursor(int row, int column) {
  Terminal& out = terminal();
  if (!cursorMovable()) return;
  const int rows = out.rows();
  const int bottom = rows > 0 ? rows : state.maxRow;
  if (row < 1 || column < 1 || column > out.columns() || row > bottom) return;
  out.moveCursor(CursorPosition{state.row, state.column}, CursorPosition{row, column});
  state.row = row;
  state.column = column;
  // A move ends a redraw (the prompt blanked, a line drawn over): it is seen
  // before whatever the program does next.
  lineOrRedrawDone();
}

std::string pollKey() {
  handOver();
  while (state.keys.empty() && readKeyByte(0)) decodePendingBytes();
  if (state.keys.empty()) return {};
  std::string key = std::move(state.keys.front());
  state.keys.pop_front();
  return key;
}

void waitKey() {
  handOver();
  // A blocking read returns with a byte or at the end of input; a read that
  // brings neither also ends the wait, so the caller polls and decides.
  while (state.keys.empty() && readKeyByte(-1)) decodePendingBytes();
}

bool keyInputEnded() { return state.inputEnded; }

void showPromptAtKeyboard(std::string_view text) { terminal().showAtKeyboard(text); }

void finishPromptAtKeyboard(bool blank) { terminal().finishAtKeyboard(blank); }

void finishConsole() {
  state.color = 7;
  state.held = false;
  terminal().finish();
}

int textColumns(std::string_view text) {
  const bool utf8 = terminal().utf8();
  int columns = 0;
  while (!text.empty()) {
    const Glyph glyph = nextGlyph(text, utf8);
    columns += glyph.control ? 1 : glyph.width;
    text.remove_prefix(glyph.length);
  }
  return columns;
}

std::string spaces(int count) { return count > 0 ? std::string(static_cast<std::size_t>(count), ' ') : std::string(); }

std::string repeatChar(int count, unsigned char code) {
  if (count <= 0) return {};
  if (code != RULE_CODE) return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
  const std::string glyph = terminal().ruleGlyph();
  std::string rule;
  rule.reserve(static_cast<std::size_t>(count) * glyph.size());
  for (int i = 0; i < count; ++i) rule += glyph;
  return rule;
}

}  // namespace quorrin
