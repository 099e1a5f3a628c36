// The console on Windows: the Win32 console API when standard output or
// standard input is a console, plain bytes through the handles otherwise.
//
// Text is UTF-8 inside the program, as everywhere. On a console it goes out
// in UTF-16 (WriteConsoleW), so every name shows whatever the console's code
// page; into a file or a pipe it goes as the UTF-8 bytes themselves. Colours
// are text attributes, whose bits are the palette's own (1 blue, 2 green,
// 4 red, 8 bright). Keys come from the console's input queue as key-down
// events: a key that types a character gives its UTF-8 bytes, any other key
// SPECIAL_KEY and its virtual-key code. Ctrl-C ends the program as it ends
// any console program, with the console put back first. With the output
// redirected and the keys from a console, a prompt is shown on that console
// too (CONOUT$) and blanked there after the answer.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "console/text_width.h"
#include "system/termination.h"
#include "text/utf16.h"

namespace quorrin {
namespace {

// What the Ctrl-C handler needs to put the console back. The handler runs on
// a thread of its own, so the flags are changed with interlocked operations.
HANDLE restoreOutput = INVALID_HANDLE_VALUE;
WORD restoreAttributes = 7;
DWORD restoreMode = 0;
volatile LONG consoleChanged = 0;
HANDLE restoreInput = INVALID_HANDLE_VALUE;
DWORD restoreInputMode = 0;
volatile LONG inputModeChanged = 0;
// The cursor's row holds a line drawn only for the moment (a progress line).
volatile LONG transientRow = 0;
// The console the keys come from while a prompt is shown there beside
// redirected output.
HANDLE keyboardOutput = INVALID_HANDLE_VALUE;
volatile LONG keyboardMidLine = 0;

void restoreConsoleInput() {
  if (InterlockedExchange(&inputModeChanged, 0) != 0) SetConsoleMode(restoreInput, restoreInputMode);
}

void restoreConsole() {
  restoreConsoleInput();
  if (InterlockedExchange(&consoleChanged, 0) != 0) {
    SetConsoleTextAttribute(restoreOutput, restoreAttributes);
    SetConsoleMode(restoreOutput, restoreMode);
  }
}

// Puts the console back, after every file action, as the last thing before
// the process ends on a console event. The prompt's line would otherwise run
// on into the shell's next one.
void restoreOnControlEvent() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // A progress line would stay under the shell's next lines: its row is
  // blanked and the cursor left at its start, where a run without it would
  // have left the cursor.
  if (InterlockedExchange(&transientRow, 0) != 0 && restoreOutput != INVALID_HANDLE_VALUE &&
      GetConsoleScreenBufferInfo(restoreOutput, &info) && info.dwSize.X > 0) {
    const COORD start{0, info.dwCursorPosition.Y};
    DWORD done = 0;
    FillConsoleOutputCharacterW(restoreOutput, L' ', static_cast<DWORD>(info.dwSize.X), start, &done);
    FillConsoleOutputAttribute(restoreOutput, restoreAttributes, static_cast<DWORD>(info.dwSize.X), start, &done);
    SetConsoleCursorPosition(restoreOutput, start);
  }
  restoreConsole();
  if (restoreOutput != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(restoreOutput, &info) &&
      info.dwCursorPosition.X != 0) {
    DWORD written = 0;
    WriteConsoleW(restoreOutput, L"\r\n", 2, &written, nullptr);
  }
  if (InterlockedExchange(&keyboardMidLine, 0) != 0 && GetConsoleScreenBufferInfo(keyboardOutput, &info) &&
      info.dwCursorPosition.X != 0) {
    DWORD written = 0;
    WriteConsoleW(keyboardOutput, L"\r\n", 2, &written, nullptr);
  }
}

// The input mode while a key is awaited: Ctrl-C a signal (processed input),
// and keys as key events rather than the escape sequences of virtual-terminal
// input, whose letters would answer the prompt. The console's own mode comes
// back when the wait ends, or from the Ctrl-C handler.
class KeyWaitMode {
 public:
  explicit KeyWaitMode(HANDLE input) {
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) return;
    const DWORD waiting = (mode | ENABLE_PROCESSED_INPUT) & ~DWORD{ENABLE_VIRTUAL_TERMINAL_INPUT};
    if (waiting == mode || InterlockedCompareExchange(&inputModeChanged, 0, 0) != 0) return;
    restoreInput = input;
    restoreInputMode = mode;
    InterlockedExchange(&inputModeChanged, 1);  // before the switch, so Ctrl-C in between restores
    if (!SetConsoleMode(input, waiting)) {
      InterlockedExchange(&inputModeChanged, 0);
      return;
    }
    owner_ = true;
  }
  ~KeyWaitMode() {
    if (owner_) restoreConsoleInput();
  }
  KeyWaitMode(const KeyWaitMode&) = delete;
  KeyWaitMode& operator=(const KeyWaitMode&) = delete;

 private:
  bool owner_ = false;
};

void installRestoreHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  addCleanUp(CleanUpStage::Terminal, restoreOnControlEvent);
  std::atexit(restoreConsole);
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The box-drawing line (U+2500, code 196 of the OEM code pages 437, 850 and
// their kin) where the console can show it: a TrueType console font has it
// whatever the code page; a raster font draws the characters of the output
// code page, so there the code page must hold it. A hyphen anywhere else.
std::string ruleFor(HANDLE output, UINT codePage) {
  static const std::string line = "\xE2\x94\x80";
  CONSOLE_FONT_INFOEX font{};
  font.cbSize = sizeof font;
  if (output != nullptr && GetCurrentConsoleFontEx(output, FALSE, &font) && (font.FontFamily & TMPF_TRUETYPE) != 0)
    return line;
  if (codePage == CP_UTF8) return line;
  const wchar_t glyph = 0x2500;
  char bytes[8];
  BOOL replaced = FALSE;
  if (codePage != 0 &&
      WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &glyph, 1, bytes, sizeof bytes, nullptr, &replaced) > 0 &&
      !replaced) {
    return line;
  }
  return "-";
}

// Keys that only modify others are no keys on their own.
bool isModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Turns console key events into key bytes. Holds the first half of a
// character outside the Basic Multilingual Plane until its second arrives.
// UTF-8 never holds the byte SPECIAL_KEY, so a typed character never looks
// like the start of a two-byte key.
class KeyTranslator {
 public:
  void add(const KEY_EVENT_RECORD& event, std::deque<unsigned char>& out) {
    const wchar_t typed = event.uChar.UnicodeChar;
    if (!event.bKeyDown) {
      // Alt with digits on the number pad types its character on release.
      if (event.wVirtualKeyCode == VK_MENU && typed != 0) addCharacter(typed, out);
      return;
    }
    if (typed == 0 && isModifierKey(event.wVirtualKeyCode)) return;
    const int repeats = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    for (int i = 0; i < repeats; ++i) {
      if (typed != 0) {
        addCharacter(typed, out);
      } else {
        out.push_back(SPECIAL_KEY);
        out.push_back(static_cast<unsigned char>(event.wVirtualKeyCode));
      }
    }
  }

 private:
  void addCharacter(wchar_t typed, std::deque<unsigned char>& out) {
    if (typed >= 0xD800 && typed <= 0xDBFF) {
      highSurrogate_ = typed;
      return;
    }
    std::wstring units;
    if (typed >= 0xDC00 && typed <= 0xDFFF) {
      if (highSurrogate_ == 0) return;
      units += highSurrogate_;
    }
    units += typed;
    highSurrogate_ = 0;
    std::string bytes;
    appendUtf8(std::wstring_view(units), bytes);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  wchar_t highSurrogate_ = 0;
};

// Longest run of UTF-16 units handed to WriteConsoleW at once; larger writes
// are split between characters.
constexpr std::size_t WRITE_CHUNK = 8192;
constexpr std::size_t FLUSH_AT = 8192;

class WindowsTerminal : public Terminal {
 public:
  explicit WindowsTerminal(KeySource keys) {
    output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    if (keys == KeySource::ControllingTerminal) {
      // The console's own input, whatever standard input was pointed at.
      input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      ownInput_ = input_ != INVALID_HANDLE_VALUE;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    outputIsConsole_ = usable(output_) && GetConsoleScreenBufferInfo(output_, &info) != 0;
    DWORD mode = 0;
    inputIsConsole_ = usable(input_) && GetConsoleMode(input_, &mode) != 0;
    inputIsPipe_ = usable(input_) && !inputIsConsole_ && GetFileType(input_) == FILE_TYPE_PIPE;
    if (!usable(input_)) inputEnded_ = true;

    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetOEMCP();  // no console: the one a console would have
    rule_ = ruleFor(outputIsConsole_ ? output_ : nullptr, codePage);

    if (outputIsConsole_) {
      columns_ = info.dwSize.X;  // text wraps at the buffer's width
      originalAttributes_ = info.wAttributes;
      GetConsoleMode(output_, &originalMode_);
      restoreOutput = output_;
      restoreAttributes = originalAttributes_;
      restoreMode = originalMode_;
      // Plain console output: no escape sequences from names, and the cursor
      // goes to the next row at once when a row fills.
      const DWORD plain = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
      if (originalMode_ != plain && SetConsoleMode(output_, plain)) InterlockedExchange(&consoleChanged, 1);
    }
  }
  ~WindowsTerminal() override {
    flush();
    if (usable(keyboard_)) {
      InterlockedExchange(&keyboardMidLine, 0);
      keyboardOutput = INVALID_HANDLE_VALUE;
      CloseHandle(keyboard_);
    }
    if (ownInput_) CloseHandle(input_);
  }

  bool isConsole() const override { return outputIsConsole_; }
  int columns() const override { return outputIsConsole_ ? columns_ : 0; }
  // Unbounded: moves are relative to the real cursor, so a saved position
  // stays reachable after the buffer scrolled.
  int rows() const override { return 0; }
  // The console layer counts columns in UTF-8 text, whatever the code page.
  bool utf8() const override { return true; }
  std::string ruleGlyph() const override { return rule_; }

  void writeText(std::string_view bytes) override { append(bytes); }
  void writeLineEnd() override { append("\r\n"); }

  void setColor(int foreground) override {
    if (!outputIsConsole_ || foreground < 0 || foreground > 15 || foreground == colour_) return;
    flush();
    // Background 0, black: the attribute is the palette number itself.
    if (SetConsoleTextAttribute(output_, static_cast<WORD>(foreground))) {
      colour_ = foreground;
      InterlockedExchange(&consoleChanged, 1);
    }
  }

  void moveCursor(CursorPosition from, CursorPosition to) override {
    if (!outputIsConsole_) return;
    flush();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    // A redraw in place (the progress line) follows a buffer whose width
    // changed: the next lines wrap where the console wraps them.
    columns_ = info.dwSize.X;
    const int row = info.dwCursorPosition.Y + (to.row - from.row);
    const int column = to.column - 1;
    if (row < 0 || row >= info.dwSize.Y || column < 0 || column >= info.dwSize.X) return;
    SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
  }

  void markTransientRow(bool transient) override {
    // The blanking must be on the console before the row counts as ordinary.
    if (!transient) flush();
    InterlockedExchange(&transientRow, transient && outputIsConsole_ ? 1 : 0);
  }

  // The console moves to the next row as soon as a row fills; a console left
  // in a mode that defers the wrap is taken there now.
  void rowFilled() override {
    if (!outputIsConsole_) return;
    flush();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) && info.dwCursorPosition.X != 0) append("\r\n");
  }

  void finish() override {
    flush();
    if (outputIsConsole_ && InterlockedExchange(&consoleChanged, 0) != 0) {
      SetConsoleTextAttribute(output_, originalAttributes_);
      SetConsoleMode(output_, originalMode_);
    }
    colour_ = -1;
  }

  void flush() override {
    if (buffer_.empty()) return;
    if (outputIsConsole_) {
      writeConsole();
    } else {
      writeStream();
    }
    buffer_.clear();
  }

  int readKeyByte(int timeoutMs) override {
    flush();
    if (!keys_.empty()) return takeKey();
    if (inputEnded_) return KEY_END_OF_INPUT;
    return inputIsConsole_ ? readConsoleKey(timeoutMs) : readStreamByte(timeoutMs);
  }

  // Console keys arrive whole (SPECIAL_KEY and code together); bytes from a
  // pipe or file are keys one by one. Neither holds escape sequences.
  bool keysFromTerminal() const override { return false; }
  bool keysPrefixed() const override { return inputIsConsole_; }

  // The prompt goes to the console's active screen buffer (CONOUT$) as plain
  // text: control characters of a name show as "?", as on the console.
  void showAtKeyboard(std::string_view text) override {
    if (outputIsConsole_ || !inputIsConsole_ || keyboardCells_ >= 0) return;
    if (!usable(keyboard_)) {
      keyboard_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
      if (!usable(keyboard_)) {
        keyboard_ = INVALID_HANDLE_VALUE;
        return;
      }
      keyboardOutput = keyboard_;
    }
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!GetConsoleScreenBufferInfo(keyboard_, &before)) return;
    std::wstring shown;
    int width = 0;
    try {
      std::string plain;
      while (!text.empty()) {
        const Glyph glyph = nextGlyph(text, true);
        if (glyph.control) plain += '?';
        else plain.append(text.substr(0, glyph.length));
        width += glyph.control ? 1 : glyph.width;
        text.remove_prefix(glyph.length);
      }
      appendUtf16(plain, shown);
    } catch (const std::bad_alloc&) {
      return;  // the prompt is still in the output
    }
    InterlockedExchange(&keyboardMidLine, width > 0 ? 1 : 0);
    DWORD written = 0;
    if (!shown.empty()) WriteConsoleW(keyboard_, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    if (!GetConsoleScreenBufferInfo(keyboard_, &after)) after = before;
    // Where the prompt began: when it reached the bottom of the buffer, the
    // buffer moved up under it by the rows it was short of.
    const long columns = before.dwSize.X > 0 ? before.dwSize.X : 1;
    const long start = long{before.dwCursorPosition.Y} * columns + before.dwCursorPosition.X;
    const long end = long{after.dwCursorPosition.Y} * columns + after.dwCursorPosition.X;
    long moved = 0;
    if (end - start < width) moved = (width - (end - start) + columns / 2) / columns;
    const long row = std::max(0L, long{before.dwCursorPosition.Y} - moved);
    keyboardStart_ = COORD{before.dwCursorPosition.X, static_cast<SHORT>(row)};
    // At least the prompt's own width: a console that holds the cursor on
    // the last column of a full row has not moved on by the last cell.
    keyboardCells_ = std::max(end - (row * columns + before.dwCursorPosition.X), long{width});
  }

  // Blanks the cells the prompt took and puts the cursor where it began.
  void finishAtKeyboard(bool blank) override {
    if (keyboardCells_ < 0) return;
    const long cells = keyboardCells_;
    keyboardCells_ = -1;
    InterlockedExchange(&keyboardMidLine, 0);
    if (cells == 0) return;
    DWORD done = 0;
    if (!blank) {
      WriteConsoleW(keyboard_, L"\r\n", 2, &done, nullptr);
      return;
    }
    FillConsoleOutputCharacterW(keyboard_, L' ', static_cast<DWORD>(cells), keyboardStart_, &done);
    SetConsoleCursorPosition(keyboard_, keyboardStart_);
  }

 private:
  void append(std::string_view bytes) {
    if (outputClosed_) return;
    buffer_.append(bytes);
    if (buffer_.size() >= FLUSH_AT) flush();
  }

  // The buffer holds whole characters: every append is whole text.
  void writeConsole() {
    wide_.clear();
    try {
      appendUtf16(buffer_, wide_);
    } catch (const std::bad_alloc&) {
      return;  // this much console text is lost; the run goes on
    }
    std::size_t done = 0;
    while (done < wide_.size()) {
      std::size_t length = wide_.size() - done;
      if (length > WRITE_CHUNK) {
        length = WRITE_CHUNK;
        // Never split a surrogate pair between two writes.
        if (wide_[done + length - 1] >= 0xD800 && wide_[done + length - 1] <= 0xDBFF) --length;
      }
      DWORD written = 0;
      if (!WriteConsoleW(output_, wide_.data() + done, static_cast<DWORD>(length), &written, nullptr)) {
        outputClosed_ = true;
        return;
      }
      done += length;
    }
  }

  void writeStream() {
    std::size_t done = 0;
    while (done < buffer_.size() && !outputClosed_) {
      DWORD written = 0;
      const DWORD length = static_cast<DWORD>(buffer_.size() - done);
      if (WriteFile(output_, buffer_.data() + done, length, &written, nullptr) && written > 0) {
        done += written;
      } else {
        // A closed pipe, a full disk or no handle at all: console output is
        // lost, the run goes on.
        outputClosed_ = true;
      }
    }
  }

  int takeKey() {
    const unsigned char byte = keys_.front();
    keys_.pop_front();
    return byte;
  }

  int endOfInput() {
    inputEnded_ = true;
    return KEY_END_OF_INPUT;
  }

  int readConsoleKey(int timeoutMs) {
    KeyWaitMode mode(input_);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      DWORD pending = 0;
      if (!GetNumberOfConsoleInputEvents(input_, &pending)) return endOfInput();
      // Only as many events as are queued, so the read never blocks.
      while (pending > 0 && keys_.empty()) {
        INPUT_RECORD records[32];
        DWORD got = 0;
        const DWORD wanted = pending < 32 ? pending : 32;
        if (!ReadConsoleInputW(input_, records, wanted, &got)) return endOfInput();
        for (DWORD i = 0; i < got; ++i) {
          if (records[i].EventType == KEY_EVENT) translator_.add(records[i].Event.KeyEvent, keys_);
        }
        pending = got < pending ? pending - got : 0;
      }
      if (!keys_.empty()) return takeKey();
      DWORD wait = INFINITE;
      if (timeoutMs >= 0) {
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent >= static_cast<ULONGLONG>(timeoutMs)) return KEY_NONE;
        wait = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - spent);
      }
      // The handle is signalled while events are queued: the wait blocks.
      if (WaitForSingleObject(input_, wait) == WAIT_FAILED) return endOfInput();
    }
  }

  int readStreamByte(int timeoutMs) {
    if (inputIsPipe_ && timeoutMs >= 0) {
      // A pipe has no wait of its own here: peek, and pause briefly while
      // a time-out is still running.
      const ULONGLONG start = GetTickCount64();
      for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) return endOfInput();
        if (available > 0) break;
        if (GetTickCount64() - start >= static_cast<ULONGLONG>(timeoutMs)) return KEY_NONE;
        Sleep(1);
      }
    }
    unsigned char byte = 0;
    DWORD got = 0;
    if (ReadFile(input_, &byte, 1, &got, nullptr) && got == 1) return byte;
    return endOfInput();  // end of file, a broken pipe or a read error
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool ownInput_ = false;  // CONIN$, opened for the keys
  bool outputIsConsole_ = false;
  bool inputIsConsole_ = false;
  bool inputIsPipe_ = false;
  std::string rule_ = "-";
  int columns_ = 0;
  WORD originalAttributes_ = 7;
  DWORD originalMode_ = 0;
  int colour_ = -1;  // not set yet: the console shows its own attributes
  bool outputClosed_ = false;
  bool inputEnded_ = false;
  std::string buffer_;
  std::wstring wide_;  // the buffer in UTF-16, for the console
  std::deque<unsigned char> keys_;
  KeyTranslator translator_;
  HANDLE keyboard_ = INVALID_HANDLE_VALUE;  // CONOUT$, opened for the first prompt shown there
  COORD keyboardStart_{0, 0};               // where that prompt began
  long keyboardCells_ = -1;                 // cells it took; -1 when none is shown
};

}  // namespace

std::unique_ptr<Terminal> makeSystemTerminal(KeySource keys) {
  installRestoreHooks();
  return std::make_unique<WindowsTerminal>(keys);
}

}  // namespace quorrin
