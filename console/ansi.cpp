#include "console/ansi.h"

#include <cstring>

namespace quorrin {

std::string ansiColor(int colour) {
  if (colour < 0 || colour > 15) return {};
  // Grey is left to the terminal's own foreground, so a light theme stays readable.
  if (colour == 7) return "\x1b[39m";
  // The palette keeps blue in bit 1 and red in bit 4; ANSI the other way round.
  const int ansi = ((colour & 1) ? 4 : 0) | (colour & 2) | ((colour & 4) ? 1 : 0);
  const int base = (colour & 8) ? 90 : 30;
  return "\x1b[" + std::to_string(base + ansi) + "m";
}

std::string ansiMove(CursorPosition from, CursorPosition to) {
  std::string bytes;
  if (to.row < from.row) bytes += "\x1b[" + std::to_string(from.row - to.row) + "A";
  if (to.row > from.row) bytes += "\x1b[" + std::to_string(to.row - from.row) + "B";
  if (to.column != from.column) bytes += "\x1b[" + std::to_string(to.column) + "G";
  return bytes;
}

bool colorsWanted(bool outputIsTerminal, const char* noColor, const char* term) {
  if (!outputIsTerminal) return false;
  if (noColor != nullptr && noColor[0] != '\0') return false;
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace quorrin
