#pragma once
// The escape sequences of ANSI terminals that the console uses, as pure
// functions so their bytes can be checked without a terminal.

#include <string>

#include "console/terminal.h"

namespace quorrin {

/// The SGR sequence for palette colour 0..15 (1 blue, 2 green, 4 red,
/// 8 bright); 7 is the terminal's own default foreground. Empty outside 0..15.
std::string ansiColor(int colour);
/// SGR 0: every attribute back to the terminal's defaults.
inline constexpr const char* ANSI_RESET = "\x1b[0m";
/// Relative moves from `from` to `to`: rows up or down, then the column
/// absolutely within the row. Empty when they are the same place.
std::string ansiMove(CursorPosition from, CursorPosition to);
/// Whether colours are drawn: output to a terminal, NO_COLOR unset or empty,
/// TERM not "dumb". Null stands for an unset variable.
bool colorsWanted(bool outputIsTerminal, const char* noColor, const char* term);

}  // namespace quorrin
