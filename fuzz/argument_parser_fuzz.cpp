// parseCommandLine on arbitrary argument lists with the program's option rows.
// Input: the arguments, separated by NUL bytes (an empty piece is an empty
// argument). The console is an in-memory pipe whose keys have ended, so the
// usage screen returns at once.
//
// Checked: the result is 0 or 1; parsing changes nothing in the table but
// `used` marks of flag options; the flag bits are exactly those of the used
// rows; every printed line has one of the parser's forms, in a sensible order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "console/shown_name.h"
#include "console/terminal.h"
#include "fuzz/fuzz_support.h"
#include "options/argument_parser.h"
#include "options/option_table.h"
#include "tests/support/program_rows.h"
#include "text/ascii_case.h"

namespace {

// Collects whole lines as a pipe would receive them; no key ever arrives.
class LineTerminal : public quorrin::Terminal {
 public:
  bool isConsole() const override { return false; }
  int columns() const override { return 0; }
  int rows() const override { return 0; }
  bool utf8() const override { return false; }
  void writeText(std::string_view bytes) override { current_.append(bytes); }
  void writeLineEnd() override {
    lines.push_back(current_);
    current_.clear();
  }
  void setColor(int) override {}
  void moveCursor(quorrin::CursorPosition, quorrin::CursorPosition) override {}
  void flush() override {}
  int readKeyByte(int) override { return quorrin::KEY_END_OF_INPUT; }
  bool keysFromTerminal() const override { return false; }

  /// Text written after the last line end.
  const std::string& partial() const { return current_; }
  std::vector<std::string> lines;

 private:
  std::string current_;
};

struct EntryCopy {
  std::string name, shortName, parameterPattern, description;
  quorrin::OptionKind kind;
  std::int32_t* flagTarget;
  bool handler;
  std::int32_t valueOrCount;
  std::uint8_t used;
};

EntryCopy copyOf(const quorrin::OptionEntry& e) {
  return {e.name,       e.shortName,           e.parameterPattern, e.description, e.kind,
          e.flagTarget, static_cast<bool>(e.handler), e.valueOrCount, e.used};
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The quoted argument of a message line, when `line` is `lead` + '"' + x + '"'.
bool quotedAfter(std::string_view line, std::string_view lead, std::string& argument) {
  if (!startsWith(line, lead) || line.size() < lead.size() + 2 || line.back() != '"') return false;
  argument = std::string(line.substr(lead.size() + 1, line.size() - lead.size() - 2));
  return line[lead.size()] == '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = quorrin::fuzz::splitOnNul(data, size);
  if (size == 0) arguments.clear();
  std::vector<std::string> words{"quorrin"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const std::string detail = [&] {
    std::string all;
    for (const std::string& w : arguments) all += "[" + w + "]";
    return all;
  }();

  LineTerminal screen;
  quorrin::useTerminal(screen);

  quorrin::ProgramState state;
  quorrin::OptionTable table;
  FUZZ_CHECK(quorrin::testing::registerProgramRows(table, state), "the program's rows registered");
  const std::string& storedInput = state.inputMask;
  const std::string& storedOutput = state.outputPath;
  const quorrin::testing::HandlerCalls& calls = quorrin::testing::handlerCalls();
  FUZZ_CHECK(table.entries.size() == 6, "the six options registered");

  std::vector<EntryCopy> before;
  for (const quorrin::OptionEntry& e : table.entries) before.push_back(copyOf(e));

  const int result =
      quorrin::parseCommandLine(table, quorrin::ArgumentList(words), quorrin::testing::programUsageTexts());
  FUZZ_CHECK(result == 0 || result == 1, detail);

  // The table: only `used` marks of flag options may have gone from 0 to 1.
  FUZZ_CHECK(table.entries.size() == before.size(), detail);
  std::int32_t usedBits = 0;
  int usedCount = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const EntryCopy now = copyOf(table.entries[i]);
    const EntryCopy& was = before[i];
    FUZZ_CHECK(now.name == was.name && now.shortName == was.shortName && now.parameterPattern == was.parameterPattern &&
                   now.description == was.description && now.kind == was.kind && now.flagTarget == was.flagTarget &&
                   now.handler == was.handler && now.valueOrCount == was.valueOrCount,
               detail);
    FUZZ_CHECK(now.used == 0 || now.used == 1, detail);
    if (now.used != was.used) FUZZ_CHECK(table.entries[i].isFlagOption() && was.used == 0, detail);
    if (now.used) {
      usedBits |= now.valueOrCount;
      ++usedCount;
    }
  }
  FUZZ_CHECK(state.flags == usedBits, detail);
  quorrin::finishConsole();

  // The lines. Every line ends; the parser leaves nothing half written.
  const std::vector<std::string>& lines = screen.lines;
  FUZZ_CHECK(screen.partial().empty(), detail + " => " + screen.partial());
  const bool firstEmpty = words.size() < 2 || words[1].empty();
  std::size_t at = 0;
  if (!firstEmpty) {
    FUZZ_CHECK(!lines.empty() && lines[0] == ":: Parsing command line parameters", detail);
    at = 1;
  }
  // The flag echo: ":: OPTIONS" once, then one description per applied flag.
  int echoed = 0;
  if (at < lines.size() && lines[at] == ":: OPTIONS") {
    ++at;
    for (; at < lines.size(); ++at) {
      const std::string& line = lines[at];
      if (line != "   Always overwrite existing files" && line != "   Convert to Hex instead of Base64" &&
          line != "   Write as JavaScript variables")
        break;
      ++echoed;
    }
  }
  FUZZ_CHECK(echoed == usedCount, detail);

  // What may end the output: nothing, the usage screen, or one message.
  const std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end());
  std::string argument;
  if (rest.empty()) {
    FUZZ_CHECK(result == 0, detail);
  } else if (rest == quorrin::testing::programUsageLines()) {
    FUZZ_CHECK(result == 1 && echoed == 0 && calls.input.empty() && calls.output.empty(), detail);
    // Only an empty command line or a leading usage option shows it.
    const std::string key = quorrin::toLowerAscii(quorrin::trimSpaces(firstEmpty ? "" : words[1]));
    FUZZ_CHECK(firstEmpty || key == "-usage" || key == "-u", detail);
  } else {
    // One message; a line end inside the argument is printed as one.
    FUZZ_CHECK(result == 1, detail);
    std::string line = rest[0];
    for (std::size_t i = 1; i < rest.size(); ++i) line += "\n" + rest[i];
    // The word as shown: bytes a terminal would act on are marked.
    const auto isShownWord = [&words](const std::string& shown) {
      return std::any_of(words.begin() + 1, words.end(),
                         [&shown](const std::string& word) { return quorrin::shownName(word) == shown; });
    };
    if (quotedAfter(line, "   Argument unknown: ", argument)) {
      FUZZ_CHECK(isShownWord(argument), detail);
      FUZZ_CHECK(startsWith(argument, "-"), detail);
    } else if (quotedAfter(line, "   Lonely parameter: ", argument)) {
      FUZZ_CHECK(isShownWord(argument), detail);
      FUZZ_CHECK(!startsWith(argument, "-"), detail);
    } else {
      FUZZ_CHECK(line == "   Missing parameters: \"-Input <Input>\"" ||
                     line == "   Missing parameters: \"-Output <Output>\"",
                 detail + " => " + line);
    }
  }

  // The handlers keep what the parser handed them: a whole argument, and for
  // the output one that ends in ".html" in some letter case.
  if (!storedInput.empty()) FUZZ_CHECK(std::find(words.begin() + 1, words.end(), storedInput) != words.end(), detail);
  if (!storedOutput.empty()) {
    FUZZ_CHECK(storedOutput.size() >= 5 &&
                   quorrin::toLowerAscii(storedOutput.substr(storedOutput.size() - 5)) == ".html",
               detail);
    const bool fromWord = std::any_of(words.begin() + 1, words.end(), [&](const std::string& w) {
      return storedOutput == w || storedOutput == w + ".html";
    });
    FUZZ_CHECK(fromWord, detail);
  }
  return 0;
}
