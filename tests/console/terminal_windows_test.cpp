// The Windows console backend: standard handles pointed at files and pipes,
// and, when the process has a console, at a screen buffer of its own and the
// console's input queue.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"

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

HANDLE openForWriting(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

std::vector<int> readAll(Terminal& terminal, int count, int timeoutMs = 0) {
  std::vector<int> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(terminal.readKeyByte(timeoutMs));
  return bytes;
}

TEST(TerminalWindowsStreams, WritesPlainTextWithCrLfIntoAFile) {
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
    terminal->setColor(12);
    terminal->writeText("abc");
    terminal->moveCursor(CursorPosition{1, 4}, CursorPosition{1, 1});
    terminal->setColor(7);
    terminal->writeLineEnd();
    terminal->writeText("d");
    terminal->finish();
  }
  CloseHandle(file);
  EXPECT_EQ(readFileBytes(path), "abc\r\nd");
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
  }

  void TearDown() override {
    saved_.reset();
    if (outputCodePage_ != 0) SetConsoleOutputCP(outputCodePage_);
    if (inputCodePage_ != 0) SetConsoleCP(inputCodePage_);
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    if (input_ != INVALID_HANDLE_VALUE) {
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

TEST_F(TerminalWindowsConsole, KeysAreTypedCharactersOrPrefixedVirtualKeys) {
  ASSERT_TRUE(SetConsoleCP(850));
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
  std::unique_ptr<Terminal> terminal = makeSystemTerminal();
  EXPECT_TRUE(terminal->keysPrefixed());
  EXPECT_FALSE(terminal->keysFromTerminal());
  EXPECT_EQ(readAll(*terminal, 14),
            (std::vector<int>{'y', 'A', 255, VK_UP, 255, VK_F10, 0x1B, 'n', 'n', 0x82, 255, 255, KEY_NONE, KEY_NONE}));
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

struct CodePageCase {
  UINT codePage;
  const char* rule;
  bool utf8;
};

TEST_F(TerminalWindowsConsole, RuleFollowsTheOutputCodePage) {
  const CodePageCase cases[] = {
      {437, "\xC4", false},
      {850, "\xC4", false},
      {65001, "\xE2\x94\x80", true},
      {1252, "-", false},  // 196 is a letter there
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    if (!SetConsoleOutputCP(c.codePage)) continue;
    std::unique_ptr<Terminal> terminal = makeSystemTerminal();
    EXPECT_EQ(terminal->ruleGlyph(), c.rule);
    EXPECT_EQ(terminal->utf8(), c.utf8);
  }
}

}  // namespace
}  // namespace quorrin
