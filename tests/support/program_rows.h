#pragma once
// The program's own option rows (registered by the program's one function)
// into a test's table and state, their handlers also recording each call, and
// the one copy of the screens they make that the tests compare against: the
// usage screen and the banner's lines.

#include <cstdint>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "options/help_screens.h"
#include "options/option_table.h"

namespace quorrin::testing {

/// What the two recording handlers received, one entry per call, the
/// parameters joined by "|".
struct HandlerCalls {
  std::vector<std::string> input;
  std::vector<std::string> output;
};

inline HandlerCalls& handlerCalls() {
  static HandlerCalls calls;
  return calls;
}

inline std::string joinParameters(const std::vector<std::string>& parameters) {
  std::string joined;
  for (const std::string& parameter : parameters) {
    if (!joined.empty()) joined += '|';
    joined += parameter;
  }
  return joined;
}

inline void recordInput(const std::vector<std::string>& parameters) {
  handlerCalls().input.push_back(joinParameters(parameters));
}

inline void recordOutput(const std::vector<std::string>& parameters) {
  handlerCalls().output.push_back(joinParameters(parameters));
}

/// Registers the program's rows writing into `state`; each call of -Input's
/// and -Output's handler is also recorded in handlerCalls(), which starts empty.
inline bool registerProgramRows(OptionTable& table, ProgramState& state) {
  handlerCalls() = HandlerCalls{};
  if (!registerProgramOptions(table, state)) return false;
  for (OptionEntry& entry : table.entries) {
    void (*record)(const std::vector<std::string>&) = nullptr;
    if (entry.name == "-Input") record = recordInput;
    if (entry.name == "-Output") record = recordOutput;
    if (record == nullptr) continue;
    entry.handler = [record, own = entry.handler](const std::vector<std::string>& parameters) {
      record(parameters);
      own(parameters);
    };
  }
  return true;
}

inline constexpr const char* PROGRAM_NAME = "Quorrin.exe";
inline constexpr const char* HELP_FOOTER = "For more information, please see the readme file.";

/// The usage screen's own texts as the program passes them.
inline UsageTexts programUsageTexts() { return UsageTexts{PROGRAM_NAME, HELP_FOOTER}; }

/// The banner's three lines of text, between its two rules.
inline constexpr const char* BANNER_TITLE = "Quorrin    Version 0.1    2015";
inline constexpr const char* BANNER_TERMS = "Free software under the MIT License; see the LICENSE file.";
// Where --help and --version send a reader: the documents each platform ships.
#ifdef _WIN32
inline constexpr const char* HELP_READ_MORE = "README.txt beside quorrin.exe tells more.";
inline constexpr const char* VERSION_LICENCE = "Free software under the MIT License; see LICENSE.txt.";
#else
inline constexpr const char* HELP_READ_MORE = "The manual page quorrin(1) and the README tell more.";
inline constexpr const char* VERSION_LICENCE = BANNER_TERMS;
#endif
inline constexpr const char* BANNER_LAYOUT =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

/// The program's usage screen, line by line.
inline const std::vector<std::string>& programUsageLines() {
  static const std::vector<std::string> lines = {
      "Syntax: QUORRIN.EXE [Commands]",
      "   -Usage           Show usage",
      "   -Replace         Always overwrite existing files",
      "   -Hex             Convert to Hex instead of Base64",
      "   -JavaScript      Write as JavaScript variables",
      "   -Input <Input>   File (or mask) to embed",
      "   -Output <Output> Output HTML",
      "",
      "For more information, please see the readme file.",
  };
  return lines;
}

}  // namespace quorrin::testing
