#pragma once
// The program's six option rows, registered into a test's own table with
// recording handlers, and the usage screen they make.

#include <cstdint>
#include <string>
#include <vector>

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

/// Registers "-Usage", "-Replace", "-Hex", "-JavaScript", "-Input", "-Output"
/// as the program does, the flags going into `flags`; clears the call record.
inline void registerProgramRows(OptionTable& table, std::int32_t* flags) {
  handlerCalls() = HandlerCalls{};
  registerOption(table, "-Usage", std::monostate{}, "0", "Show usage");
  registerOption(table, "-Replace", flags, "1", "Always overwrite existing files");
  registerOption(table, "-Hex", flags, "2", "Convert to Hex instead of Base64");
  registerOption(table, "-JavaScript", flags, "4", "Write as JavaScript variables");
  registerOption(table, "-Input", OptionHandler{recordInput}, "SRC:Input",
                 "File (or mask) to embed");
  registerOption(table, "-Output", OptionHandler{recordOutput}, "OUT:Output", "Output HTML");
}

inline constexpr const char* PROGRAM_NAME = "Quorrin.exe";
inline constexpr const char* HELP_FOOTER = "For more information, please see the readme file.";

/// The usage screen of the six rows, line by line, with the name and footer above.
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
