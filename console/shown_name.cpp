#include "console/shown_name.h"

#include "console/text_width.h"

namespace quorrin {

std::string shownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    const Glyph glyph = nextGlyph(name, true);
    if (glyph.control) shown += '?';
    else shown.append(name.substr(0, glyph.length));
    name.remove_prefix(glyph.length);
  }
  return shown;
}

}  // namespace quorrin
