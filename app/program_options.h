#pragma once
// The program's option rows: registered by one function that the program,
// its tests and the parser's fuzz target all call, each with its own targets.

#include <cstdint>
#include <string_view>

#include "options/help_screens.h"
#include "options/option_table.h"

namespace quorrin {

/// Where the program's options put what they read.
struct ProgramOptionTargets {
  std::int32_t* flags = nullptr;   ///< the bits of -Replace, -Hex and -JavaScript
  OptionHandler input = nullptr;   ///< receives -Input's parameter
  OptionHandler output = nullptr;  ///< receives -Output's parameter
};

/// The program's own targets: runFlags, setInputMask and setOutputPath.
ProgramOptionTargets programOptionTargets();

/// Registers -Usage, -Replace, -Hex, -JavaScript, -Input and -Output in that
/// order. False when a row cannot be registered (a target missing).
[[nodiscard]] bool registerProgramOptions(OptionTable& table, const ProgramOptionTargets& targets);

/// The name and footer that the program's usage screen shows.
inline constexpr std::string_view PROGRAM_NAME = "Quorrin.exe";
inline constexpr std::string_view HELP_FOOTER = "For more information, please see the readme file.";

}  // namespace quorrin
