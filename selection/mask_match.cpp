#include "selection/mask_match.h"

#include <cstddef>

#include "text/ascii_case.h"

namespace quorrin {

// One pass over the mask; the name position only moves forward, so the
// work is linear in both lengths whatever the mask holds.
bool matchesMask(std::string_view mask, std::string_view name) {
  if (mask.empty() || name.empty()) return false;

  std::size_t j = 0;  // may pass the end of the name after a "?"
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char m = toLowerAscii(mask[i]);
    if (m == '*') {
      if (i + 1 == mask.size()) return true;
      // The character after "*" is taken literally, even "?" or "*", and the
      // first occurrence settles it: no later one is ever tried.
      const char wanted = toLowerAscii(mask[i + 1]);
      while (j < name.size() && toLowerAscii(name[j]) != wanted) ++j;
      if (j >= name.size()) return false;
      ++j;
      ++i;
    } else if (m == '?') {
      ++j;
    } else {
      if (j >= name.size() || toLowerAscii(name[j]) != m) return false;
      ++j;
    }
  }
  return true;
}

}  // namespace quorrin
