/*
 * Copies a name piece by piece, runs of plain ASCII whole and the rest one glyph at a time, with
 * "?" in place of each control.
 */
#include "console/shown_name.h"

#include "console/text_width.h"

namespace quorrin {

void appendShownName(std::string& shown, std::string_view name) {
  while (!name.empty()) {
    // Most names are printable ASCII throughout: taken in runs, undecoded.
    const std::size_t plain = plainAsciiLength(name);
    if (plain > 0) {
      shown.append(name.substr(0, plain));
      name.remove_prefix(plain);
      continue;
    }
    const Glyph glyph = nextGlyph(name, true);
    if (glyph.control) shown += '?';
    else shown.append(name.substr(0, glyph.length));
    // Drops the whole glyph, so a control encoded in two bytes still gives one "?".
    name.remove_prefix(glyph.length);
  }
}

std::string shownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  appendShownName(shown, name);
  return shown;
}

}  // namespace quorrin
