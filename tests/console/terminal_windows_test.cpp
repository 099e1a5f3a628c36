// The Windows console backend: standard handles pointed at files and pipes,
// and, when the process has a console, at a screen buffer of its own and the
// console's input queue.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "files/output_file.h"
#include "support/page_check.h"
#include "support/run_binary.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"
#include "support/temp_dir_windows.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::readFileBytes;

// Points the standard handles elsewhere for one test and back afterwards.
class StandardHandles {
 public:
  StandardHandles() : output_(GetStdHandle(STD_OUTPUT_HANDLE)), input_(GetStdHandle(STD_INPUT_HANDLE)) {}
  ~StandardHandles() {
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
    SetStdHandle(STD_INPUT_HANDLE, input_);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

 private:
  HANDLE output_;
  HANDLE input_;
};

// Gives the console layer `terminal` for one scope, then a harmless screen,
// so no later test meets a terminal that is gone.
class ConsoleLayerOn {
 public:
  explicit ConsoleLayerOn(Terminal& terminal) { useTerminal(terminal); }
  ~ConsoleLayerOn() {
    finishConsole();
    static testing::ScreenTerminal parked(80, 25);
    useTerminal(parked);
  }
  ConsoleLayerOn(const ConsoleLayerOn&) = delete;
  ConsoleLayerOn& operator=(const ConsoleLayerOn&) = delete;
};

// Makes `screen` the console's active screen buffer, the one CONOUT$ opens,
// for one scope.
class ActiveScreen {
 public:
  explicit ActiveScreen(HANDLE screen)
      : previous_(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {
    made_ = previous_ != INVALID_HANDLE_VALUE && SetConsoleActiveScreenBuffer(screen);
  }
  ~ActiveScreen() {
    if (made_) SetConsoleActiveScreenBuffer(previous_);
    if (previous_ != INVALID_HANDLE_VALUE) CloseHandle(previous_);
  }
  ActiveScreen(const ActiveScreen&) = delete;
  ActiveScreen& operator=(const ActiveScreen&) = delete;
  bool made() const { return made_; }

 private:
  HANDLE previous_;
  bool made_ = false;
};

HANDLE openForWriting(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

std::vector<int> readAll(Terminal& terminal, int count, int timeoutMs = 0) {
  std::vector<int> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(terminal.readKeyByte(timeoutMs));
  return bytes;
}

// A copy of this test program started again with this variable set is the
// child of CleanUpInEitherOrder*: it makes the page's temporary and the
// console in the order named, then waits for a key until Ctrl-C ends it.
// Taken aside before any test runs.
constexpr const wchar_t* CLEAN_UP_CASE = L"QUORRIN_CLEAN_UP_CASE";

const bool cleanUpChildTakenAside = [] {
  wchar_t order[32] = {};
  if (GetEnvironmentVariableW(CLEAN_UP_CASE, order, 32) == 0) return false;
  const bool pageFirst = std::wstring(order) == L"page-first";
  OutputFile page;
  std::unique_ptr<Terminal> terminal;
  if (!pageFirst) terminal = makeSystemTerminal();
  if (!page.create("page.html") || !page.write("<html>part of a page")) ExitProcess(4);
  if (pageFirst) terminal = makeSystemTerminal();
  terminal->writeText("Q? [Y/N]");
  terminal->readKeyByte(-1);
  ExitProcess(3);
}();

TEST(TerminalWindowsStreams, WritesPlainUtf8TextWithCrLfIntoAFile) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  StandardHandles saved;
  const std::string path = dir.pathOf("out.txt");
  const HANDLE file = openForWriting(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  {
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    EXPECT_FALSE(terminal->isConsole());
    EXPECT_EQ(terminal->columns(), 0);
    EXPECT_TRUE(terminal->utf8());
    terminal->setColor(12);
    terminal->writeText("abc");
    terminal->moveCursor(CursorPosition{1, 4}, CursorPosition{1, 1});
    terminal->setColor(7);
    terminal->writeLineEnd();
    terminal->writeText("d \xC3\xA9t\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80");  // UTF-8, whatever the code page
    terminal->finish();
  }
  CloseHandle(file);
  EXPECT_EQ(readFileBytes(path), "abc\r\nd \xC3\xA9t\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80");
}

TEST(TerminalWindowsStreams, BytesOfAFileAreKeysUntilItsEnd) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  ASSERT_TRUE(testing::writeFileBytes(dir.pathOf("keys"), "yN\xFF"));
  StandardHandles saved;
  const HANDLE file = CreateFileA(dir.pathOf("keys").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_INPUT_HANDLE, file);
  {
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    EXPECT_FALSE(terminal->keysFromTerminal());
    EXPECT_FALSE(terminal->keysPrefixed());
    EXPECT_EQ(readAll(*terminal, 5), (std::vector<int>{'y', 'N', 0xFF, KEY_END_OF_INPUT, KEY_END_OF_INPUT}));
  }
  CloseHandle(file);
}

TEST(TerminalWindowsStreams, PipeWaitsForBytesAndEndsWhenClosed) {
  StandardHandles saved;
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  SetStdHandle(STD_INPUT_HANDLE, reader);
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  DWORD written = 0;

  EXPECT_EQ(terminal->readKeyByte(0), KEY_NONE);  // open, but nothing sent yet
  EXPECT_EQ(terminal->readKeyByte(20), KEY_NONE);
  ASSERT_TRUE(WriteFile(writer, "nY", 2, &written, nullptr));
  EXPECT_EQ(terminal->readKeyByte(0), 'n');
  EXPECT_EQ(terminal->readKeyByte(-1), 'Y');
  CloseHandle(writer);
  EXPECT_EQ(terminal->readKeyByte(0), KEY_END_OF_INPUT);
  EXPECT_EQ(terminal->readKeyByte(-1), KEY_END_OF_INPUT);
  terminal.reset();
  CloseHandle(reader);
}

TEST(TerminalWindowsStreams, NoInputHandleMeansNoKeyEver) {
  StandardHandles saved;
  SetStdHandle(STD_INPUT_HANDLE, nullptr);
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  EXPECT_EQ(terminal->readKeyByte(-1), KEY_END_OF_INPUT);
}

// A screen buffer of the test's own (so nothing shows in the real window)
// and the console's input queue, emptied first.
class TerminalWindowsConsole : public ::testing::Test {
 protected:
  static constexpr WORD ORIGINAL_ATTRIBUTES = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN;

  void SetUp() override {
    input_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (input_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the process has no console";
    screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE);
    FlushConsoleInputBuffer(input_);
    SetConsoleTextAttribute(screen_, ORIGINAL_ATTRIBUTES);
    saved_ = std::make_unique<StandardHandles>();
    SetStdHandle(STD_OUTPUT_HANDLE, screen_);
    SetStdHandle(STD_INPUT_HANDLE, input_);
    outputCodePage_ = GetConsoleOutputCP();
    inputCodePage_ = GetConsoleCP();
    GetConsoleMode(input_, &inputMode_);
  }

  void TearDown() override {
    saved_.reset();
    if (outputCodePage_ != 0) SetConsoleOutputCP(outputCodePage_);
    if (inputCodePage_ != 0) SetConsoleCP(inputCodePage_);
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    if (input_ != INVALID_HANDLE_VALUE) {
      SetConsoleMode(input_, inputMode_);
      FlushConsoleInputBuffer(input_);
      CloseHandle(input_);
    }
  }

  CONSOLE_SCREEN_BUFFER_INFO info() const {
    CONSOLE_SCREEN_BUFFER_INFO result{};
    GetConsoleScreenBufferInfo(screen_, &result);
    return result;
  }

  std::string row(SHORT y, DWORD length) const {
    std::string text(length, '\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(screen_, text.data(), length, COORD{0, y}, &got);
    text.resize(got);
    return text;
  }

  std::wstring wideRow(SHORT y, DWORD length) const {
    std::wstring text(length, L'\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen_, text.data(), length, COORD{0, y}, &got);
    text.resize(got);
    return text;
  }

  std::vector<WORD> attributes(SHORT y, DWORD length) const {
    std::vector<WORD> found(length, 0);
    DWORD got = 0;
    ReadConsoleOutputAttribute(screen_, found.data(), length, COORD{0, y}, &got);
    found.resize(got);
    return found;
  }

  void placeCursor(SHORT x, SHORT y) { SetConsoleCursorPosition(screen_, COORD{x, y}); }

  void queueKey(WORD virtualKey, wchar_t typed, bool down = true, WORD repeats = 1) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeats;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = typed;
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, &record, 1, &written));
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  UINT outputCodePage_ = 0;
  UINT inputCodePage_ = 0;
  DWORD inputMode_ = 0;
  std::unique_ptr<StandardHandles> saved_;
};

TEST_F(TerminalWindowsConsole, WidthIsTheBuffersAndRowsUnbounded) {
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  EXPECT_TRUE(terminal->isConsole());
  EXPECT_EQ(terminal->columns(), info().dwSize.X);
  EXPECT_EQ(terminal->rows(), 0);
}

TEST_F(TerminalWindowsConsole, ColoursAreThePaletteNumbersOnBlack) {
  placeCursor(0, 0);
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  for (int colour : {12, 9, 2, 15, 8, 7, 0, 14}) {
    terminal->setColor(colour);
    terminal->writeText("x");
  }
  terminal->flush();
  EXPECT_EQ(attributes(0, 8), (std::vector<WORD>{12, 9, 2, 15, 8, 7, 0, 14}));
  terminal->finish();
  EXPECT_EQ(info().wAttributes, ORIGINAL_ATTRIBUTES);
}

TEST_F(TerminalWindowsConsole, MovesRelativeToTheRealCursor) {
  placeCursor(0, 3);  // the program started on buffer row 3
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  terminal->writeText("abc");
  terminal->writeLineEnd();
  terminal->writeText("de");
  terminal->moveCursor(CursorPosition{2, 3}, CursorPosition{1, 2});
  terminal->writeText("X");
  terminal->flush();
  EXPECT_EQ(row(3, 3), "aXc");
  EXPECT_EQ(row(4, 2), "de");
  EXPECT_EQ(info().dwCursorPosition.X, 2);
  EXPECT_EQ(info().dwCursorPosition.Y, 3);

  // Places outside the buffer leave the cursor where it is.
  const int width = info().dwSize.X;
  terminal->moveCursor(CursorPosition{1, 3}, CursorPosition{1, width + 1});
  terminal->moveCursor(CursorPosition{5, 3}, CursorPosition{1, 1});  // above the buffer's top
  terminal->moveCursor(CursorPosition{1, 3}, CursorPosition{1 + info().dwSize.Y, 1});
  EXPECT_EQ(info().dwCursorPosition.X, 2);
  EXPECT_EQ(info().dwCursorPosition.Y, 3);
}

TEST_F(TerminalWindowsConsole, FullRowThenLineEndLeavesTheRowBetweenUntouched) {
  placeCursor(0, 1);
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  ConsoleLayerOn layer(*terminal);
  const int width = consoleColumns();
  ASSERT_GT(width, 1);
  printText(std::string(static_cast<std::size_t>(width), 'a'), true);
  printText("z");
  terminal->flush();
  EXPECT_EQ(row(1, static_cast<DWORD>(width)), std::string(static_cast<std::size_t>(width), 'a'));
  EXPECT_EQ(row(2, 1), " ");
  EXPECT_EQ(row(3, 1), "z");
  EXPECT_EQ(cursorRow(), 3);
  EXPECT_EQ(cursorColumn(), 2);
}

TEST_F(TerminalWindowsConsole, TextInAnyScriptShowsWhateverTheCodePage) {
  for (const UINT codePage : {437u, 1252u, 65001u}) {
    SCOPED_TRACE(codePage);
    if (!SetConsoleOutputCP(codePage)) continue;
    placeCursor(0, 0);
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    EXPECT_TRUE(terminal->utf8());
    // été Ελλάδα Ωmega ─ in UTF-8: none of it is in code page 437 or 1252 whole.
    terminal->writeText("\xC3\xA9t\xC3\xA9 \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 \xCE\xA9mega \xE2\x94\x80");
    terminal->flush();
    EXPECT_EQ(wideRow(0, 18), L"\u00E9t\u00E9 \u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u03A9mega \u2500");
    EXPECT_EQ(info().dwCursorPosition.X, 18);
  }
}

TEST_F(TerminalWindowsConsole, KeysAreTypedCharactersOrPrefixedVirtualKeys) {
  queueKey('Y', L'y');
  queueKey('Y', L'y', false);  // releases are no keys
  queueKey(VK_SHIFT, 0);       // nor are modifiers alone
  queueKey('A', L'A');
  queueKey(VK_UP, 0);
  queueKey(VK_F10, 0);
  queueKey(VK_ESCAPE, 0x1B);
  queueKey('N', L'n', true, 2);
  queueKey(VK_MENU, 0x00E9, false);  // Alt with digits on the number pad: e acute
  queueKey(VK_SPACE, 0x00A0);        // no-break space, byte 255 in code page 850
  queueKey(0, 0xD83D);               // an emoji comes in two halves
  queueKey(0, 0xDE00);
  queueKey(0, 0xDC00);               // a second half alone is no character
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  EXPECT_TRUE(terminal->keysPrefixed());
  EXPECT_FALSE(terminal->keysFromTerminal());
  // Characters come as their UTF-8 bytes, whatever the input code page.
  EXPECT_EQ(readAll(*terminal, 19), (std::vector<int>{'y', 'A', 255, VK_UP, 255, VK_F10, 0x1B, 'n', 'n', 0xC3, 0xA9,
                                                      0xC2, 0xA0, 0xF0, 0x9F, 0x98, 0x80, KEY_NONE, KEY_NONE}));
  EXPECT_EQ(terminal->readKeyByte(30), KEY_NONE);
}

TEST_F(TerminalWindowsConsole, ConsoleLayerKeepsSpecialKeysWhole) {
  queueKey(VK_F10, 0);  // its code is the byte of "y", which must not answer
  queueKey('Y', L'y');
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  ConsoleLayerOn layer(*terminal);
  EXPECT_EQ(pollKey(), std::string("\xFF") + static_cast<char>(VK_F10));
  EXPECT_EQ(pollKey(), "y");
  EXPECT_EQ(pollKey(), "");
}

// The box-drawing line where the console can show it: always with a TrueType
// font, with a raster font where the code page holds it; a hyphen otherwise.
TEST_F(TerminalWindowsConsole, RuleIsTheBoxDrawingLineWhereTheConsoleCanShowIt) {
  CONSOLE_FONT_INFOEX font{};
  font.cbSize = sizeof font;
  const bool trueType = GetCurrentConsoleFontEx(screen_, FALSE, &font) && (font.FontFamily & TMPF_TRUETYPE) != 0;
  const std::string line = "\xE2\x94\x80";
  const std::pair<UINT, std::string> cases[] = {
      {437, line}, {850, line}, {65001, line}, {932, line},  // 932 holds it in two bytes
      {1252, trueType ? line : "-"},                         // 196 is a letter there
  };
  for (const auto& [codePage, rule] : cases) {
    SCOPED_TRACE(codePage);
    if (!SetConsoleOutputCP(codePage)) continue;
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    EXPECT_EQ(terminal->ruleGlyph(), rule);
  }
}

// While a key is awaited Ctrl-C is a signal and keys are key events, not the
// escape sequences of virtual-terminal input; the console's own mode is back
// when the wait ends.
TEST_F(TerminalWindowsConsole, KeyWaitSetsItsInputModeAndRestoresTheConsoles) {
  const DWORD original = ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_EXTENDED_FLAGS;
  ASSERT_TRUE(SetConsoleMode(input_, original));
  DWORD kept = 0;
  ASSERT_TRUE(GetConsoleMode(input_, &kept));
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  std::atomic<DWORD> during{0};
  std::thread watcher([this, &during] {
    Sleep(150);
    DWORD mode = 0;
    GetConsoleMode(input_, &mode);
    during = mode;
  });
  EXPECT_EQ(terminal->readKeyByte(600), KEY_NONE);
  watcher.join();
  EXPECT_NE(during & ENABLE_PROCESSED_INPUT, 0u);
  EXPECT_EQ(during & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u);
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(input_, &after));
  EXPECT_EQ(after, kept);
}

// Beside output redirected into a file, the prompt is shown on the console
// the keys come from (its active screen buffer, here the test's own) and
// blanked there after the answer, the cursor back where it began; the file
// gets nothing of it. Where the prompt reaches the buffer's bottom, the
// buffer moves up under it, and the blanking follows.
TEST_F(TerminalWindowsConsole, PromptBesideRedirectedOutputIsShownAndBlankedAtTheKeyboard) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  // A window no larger than the buffer first: the system keeps it within.
  const SMALL_RECT window{0, 0, 39, 9};
  ASSERT_TRUE(SetConsoleWindowInfo(screen_, TRUE, &window));
  ASSERT_TRUE(SetConsoleScreenBufferSize(screen_, COORD{40, 10}));
  ActiveScreen active(screen_);
  ASSERT_TRUE(active.made());
  const std::string path = dir.pathOf("run.log");
  const HANDLE log = openForWriting(path);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_OUTPUT_HANDLE, log);

  const std::string prompt = "\"page.html\" already exists, replace? [Yes/No/Always]";  // 52 columns
  struct Case {
    const char* what;
    SHORT row;            // where the cursor stands when the prompt is shown
    std::string text;
    bool blank;
    SHORT startAfter;     // the row the prompt began on once it was shown
  };
  const Case cases[] = {
      {"one row", 2, "\"a.html\" already exists? [Yes/No]", true, 2},
      {"two rows", 2, prompt, true, 2},
      {"at the bottom", 9, prompt, true, 8},  // the buffer moved up one row
      {"control characters", 2, "a\x01" "b\x1b[31m", true, 2},
      {"left standing", 2, prompt, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (SHORT y = 0; y < 10; ++y) {
      const std::string fill = "row " + std::to_string(y);
      DWORD done = 0;
      FillConsoleOutputCharacterA(screen_, ' ', 40, COORD{0, y}, &done);
      WriteConsoleOutputCharacterA(screen_, fill.data(), static_cast<DWORD>(fill.size()), COORD{0, y}, &done);
    }
    placeCursor(6, c.row);  // after "row N " on that row
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    ASSERT_FALSE(terminal->isConsole());
    terminal->showAtKeyboard(c.text);
    const std::string shown = row(c.startAfter, 40);
    const std::string expectedStart = c.text.find('\x01') != std::string::npos ? "a?b?[31m" : c.text.substr(0, 34);
    EXPECT_EQ(shown.substr(6, expectedStart.size()), expectedStart) << shown;
    terminal->showAtKeyboard("a second prompt");  // only one is shown at a time
    terminal->finishAtKeyboard(c.blank);
    terminal->finishAtKeyboard(true);  // harmless once the prompt is taken back
    const COORD cursor = info().dwCursorPosition;
    std::string screen;
    for (SHORT y = 0; y < 10; ++y) screen += row(y, 40) + "|";
    if (c.blank) {
      EXPECT_EQ(cursor.X, 6);
      EXPECT_EQ(cursor.Y, c.startAfter);
      EXPECT_EQ(row(c.startAfter, 40), "row " + std::to_string(c.row) + std::string(35, ' ')) << screen;
      EXPECT_EQ(screen.find("already"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("?b"), std::string::npos) << screen;
    } else {
      EXPECT_EQ(cursor.X, 0);
      EXPECT_EQ(cursor.Y, c.startAfter + 2);
      EXPECT_NE(screen.find("already exists"), std::string::npos) << screen;
    }
    // The rows above the prompt are as they were, moved up with the buffer.
    EXPECT_EQ(row(c.startAfter - 1, 6), "row " + std::to_string(c.row - 1) + " ") << screen;
  }
  CloseHandle(log);
  EXPECT_EQ(readFileBytes(path), "");
}

// With the output on the console or the keys from a file, the prompt is
// where it always was, and nothing is shown a second time.
TEST_F(TerminalWindowsConsole, PromptIsShownOnceWhereOutputOrKeysAreNotSplit) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  ASSERT_TRUE(testing::writeFileBytes(dir.pathOf("keys"), "y"));
  const HANDLE keys = CreateFileA(dir.pathOf("keys").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(keys, INVALID_HANDLE_VALUE);
  const std::string path = dir.pathOf("run.log");
  const HANDLE log = openForWriting(path);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  ActiveScreen active(screen_);
  ASSERT_TRUE(active.made());
  struct Case {
    const char* what;
    HANDLE output;
    HANDLE input;
  };
  for (const Case& c : {Case{"output on the console", screen_, input_}, Case{"keys from a file", log, keys}}) {
    SCOPED_TRACE(c.what);
    placeCursor(0, 0);
    DWORD done = 0;
    FillConsoleOutputCharacterA(screen_, ' ', 80, COORD{0, 0}, &done);
    SetStdHandle(STD_OUTPUT_HANDLE, c.output);
    SetStdHandle(STD_INPUT_HANDLE, c.input);
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    terminal->showAtKeyboard("question? [Yes/No]");
    terminal->finishAtKeyboard(false);
    EXPECT_EQ(row(0, 18), std::string(18, ' '));
    EXPECT_EQ(info().dwCursorPosition.X, 0);
    EXPECT_EQ(info().dwCursorPosition.Y, 0);
  }
  CloseHandle(keys);
  CloseHandle(log);
  EXPECT_EQ(readFileBytes(path), "");
}

// Ctrl-C for this test process does nothing while it lives; handlers run
// newest first, so this one stops the event before any other sees it.
class SwallowCtrlC {
 public:
  SwallowCtrlC() { SetConsoleCtrlHandler(swallow, TRUE); }
  ~SwallowCtrlC() { SetConsoleCtrlHandler(swallow, FALSE); }
  SwallowCtrlC(const SwallowCtrlC&) = delete;
  SwallowCtrlC& operator=(const SwallowCtrlC&) = delete;

 private:
  static BOOL WINAPI swallow(DWORD) { return TRUE; }
};

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

struct Child {
  bool started = false;
  DWORD error = 0;  // why it did not start
  PROCESS_INFORMATION process{};
};

// `binary` run as `line` in `directory`, its input, output and errors on the
// given console handles.
Child startOnConsole(const std::wstring& binary, std::wstring line, const std::wstring& directory, HANDLE input,
                     HANDLE screen) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(input);
  startup.hStdOutput = inheritable(screen);
  startup.hStdError = startup.hStdOutput;
  Child child;
  child.started = CreateProcessW(binary.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(),
                                 &startup, &child.process) != FALSE;
  child.error = GetLastError();
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  return child;
}

struct Ended {
  bool ended = false;  // within 20 s; else it was terminated
  DWORD status = 0;
};

// Waits for the child (ending it after 20 s) and closes its handles.
Ended waitForChild(Child& child) {
  Ended result;
  result.ended = WaitForSingleObject(child.process.hProcess, 20000) == WAIT_OBJECT_0;
  if (!result.ended) TerminateProcess(child.process.hProcess, 1);
  GetExitCodeProcess(child.process.hProcess, &result.status);
  CloseHandle(child.process.hThread);
  CloseHandle(child.process.hProcess);
  return result;
}

// The program itself on this console, asked about an existing page: Ctrl-C
// ends it with the status of an interrupted program, the console's input mode
// as it was before, the page untouched.
TEST_F(TerminalWindowsConsole, CtrlCAtThePromptEndsAsInterruptedWithTheModeRestored) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  ASSERT_TRUE(testing::writeFileBytes(dir.pathOf("page.html"), "old page"));
  ASSERT_TRUE(testing::writeFileBytes(dir.pathOf("a.png"), "abc"));
  DWORD original = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_EXTENDED_FLAGS;
  if (SetConsoleMode(input_, original | ENABLE_VIRTUAL_TERMINAL_INPUT)) original |= ENABLE_VIRTUAL_TERMINAL_INPUT;
  ASSERT_TRUE(SetConsoleMode(input_, original));
  ASSERT_TRUE(GetConsoleMode(input_, &original));
  SwallowCtrlC quiet;

  Child child = startOnConsole(testing::testPath(testing::quorrinBinary()), L"quorrin.exe -I * -O page",
                               testing::testPath(dir.path()), input_, screen_);
  ASSERT_TRUE(child.started) << child.error;

  bool asked = false;
  for (int wait = 0; wait < 200 && !asked; ++wait) {
    Sleep(100);
    for (SHORT y = 0; y < 30 && !asked; ++y) asked = row(y, 80).find("already exists, replace?") != std::string::npos;
  }
  DWORD during = 0;
  GetConsoleMode(input_, &during);
  if (asked) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const Ended end = waitForChild(child);

  ASSERT_TRUE(asked) << "the program never asked";
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.status, STATUS_CONTROL_C_EXIT);
  EXPECT_NE(during & ENABLE_PROCESSED_INPUT, 0u);
  EXPECT_EQ(during & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u);
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(input_, &after));
  EXPECT_EQ(after, original);
  EXPECT_EQ(testing::readFileBytes(dir.pathOf("page.html")), "old page");
}

// The name of the hidden temporary the program writes its page under in
// `directory`; empty when there is none.
std::string temporaryIn(const std::string& directory) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(testing::testPath(directory + "/.page.html.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  return testing::utf8Of(data.cFileName);
}

// Ctrl-C while the page is written: the program ends as interrupted, and
// neither the page nor its temporary is left.
TEST_F(TerminalWindowsConsole, CtrlCDuringThePageWriteLeavesNeitherPageNorTemporary) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  SwallowCtrlC quiet;  // the event goes to every process of the console
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(testing::writeFileBytes(dir.pathOf("part" + std::to_string(i) + ".bin"),
                                        testing::noise(static_cast<std::uint64_t>(i) + 1, std::size_t{48} << 20)));

  Child child = startOnConsole(testing::testPath(testing::quorrinBinary()), L"quorrin.exe -I *.bin -O page -Hex",
                               testing::testPath(dir.path()), input_, screen_);
  ASSERT_TRUE(child.started) << child.error;

  // Sent the moment the temporary is seen: the page is then hundreds of
  // megabytes from whole.
  bool seen = false;
  for (int wait = 0; wait < 200000 && !seen && WaitForSingleObject(child.process.hProcess, 0) == WAIT_TIMEOUT; ++wait)
    seen = !temporaryIn(dir.path()).empty();
  const bool sent = seen && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const Ended end = waitForChild(child);

  ASSERT_TRUE(sent) << (seen ? "no event sent" : "no temporary seen while the page was written");
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.status, STATUS_CONTROL_C_EXIT);
  EXPECT_EQ(GetFileAttributesW(testing::testPath(dir.pathOf("page.html")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(temporaryIn(dir.path()), "");
}

// The console's restore and the page's temporary registered in both orders:
// either way Ctrl-C at the key wait removes the temporary, gives the console
// its input mode back and ends as interrupted.
TEST_F(TerminalWindowsConsole, CleanUpInEitherOrderRemovesTheTemporaryAndRestoresTheMode) {
  for (const wchar_t* order : {L"page-first", L"terminal-first"}) {
    SCOPED_TRACE(testing::utf8Of(order));
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    // Unprocessed input: the key wait switches it to processed, so the
    // change shows, and must be undone.
    const DWORD original = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_EXTENDED_FLAGS;
    ASSERT_TRUE(SetConsoleMode(input_, original));
    SwallowCtrlC quiet;

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    SetEnvironmentVariableW(CLEAN_UP_CASE, order);
    Child child = startOnConsole(self, L"quorrin_tests.exe", testing::testPath(dir.path()), input_, screen_);
    SetEnvironmentVariableW(CLEAN_UP_CASE, nullptr);
    ASSERT_TRUE(child.started) << child.error;

    bool waiting = false;
    std::string temporary;
    for (int wait = 0; wait < 400 && !waiting && WaitForSingleObject(child.process.hProcess, 0) == WAIT_TIMEOUT;
         ++wait) {
      Sleep(50);
      DWORD mode = 0;
      waiting = GetConsoleMode(input_, &mode) && (mode & ENABLE_PROCESSED_INPUT) != 0;
    }
    temporary = temporaryIn(dir.path());
    const bool sent = waiting && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    const Ended end = waitForChild(child);

    ASSERT_TRUE(sent) << (waiting ? "no event sent" : "the child never waited for a key");
    ASSERT_TRUE(end.ended);
    EXPECT_NE(temporary, "") << "the page was not under its temporary name";
    EXPECT_EQ(end.status, STATUS_CONTROL_C_EXIT);
    EXPECT_EQ(temporaryIn(dir.path()), "");
    EXPECT_EQ(GetFileAttributesW(testing::testPath(dir.pathOf("page.html")).c_str()), INVALID_FILE_ATTRIBUTES);
    DWORD after = 0;
    ASSERT_TRUE(GetConsoleMode(input_, &after));
    EXPECT_EQ(after, original);
  }
}

}  // namespace
}  // namespace quorrin
