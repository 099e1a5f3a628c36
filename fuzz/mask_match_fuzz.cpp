// matchesMask(mask, name) on arbitrary byte strings, checked against a plain
// model of the matcher rules and against the properties they imply.
// Input: mask, NUL, name (a missing NUL gives an empty name).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "selection/mask_match.h"

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string mapped(std::string_view text, char (*f)(char)) {
  std::string out(text);
  for (char& c : out) c = f(c);
  return out;
}

// The rules written out step by step: "*" last accepts, "*c" settles on the
// first c from the current place, "?" takes anything (even past the end), a
// literal must equal the character there; a used-up mask accepts.
bool modelMatch(std::string_view maskIn, std::string_view nameIn) {
  if (maskIn.empty() || nameIn.empty()) return false;
  const std::string mask = mapped(maskIn, lowerAscii);
  const std::string name = mapped(nameIn, lowerAscii);
  std::size_t j = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char m = mask[i];
    if (m == '*') {
      if (i + 1 == mask.size()) return true;
      if (j >= name.size()) return false;
      const std::size_t found = name.find(mask[i + 1], j);
      if (found == std::string::npos) return false;
      j = found + 1;
      ++i;  // the character after "*" matched what was found
    } else if (m == '?') {
      ++j;
    } else {
      if (j >= name.size() || name[j] != m) return false;
      ++j;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view mask = input.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);
  const std::string detail = std::string(mask) + " | " + std::string(name);

  const bool result = quorrin::matchesMask(mask, name);
  FUZZ_CHECK(result == modelMatch(mask, name), detail);

  if (mask.empty() || name.empty()) FUZZ_CHECK(!result, detail);
  if (!name.empty()) FUZZ_CHECK(quorrin::matchesMask("*", name), detail);
  // The name matches itself: every literal meets its own character.
  if (!name.empty() && name.find_first_of("*?") == std::string_view::npos)
    FUZZ_CHECK(quorrin::matchesMask(name, name), detail);

  // Letter case never matters, on either side.
  const std::string upperMask = mapped(mask, upperAscii);
  const std::string lowerName = mapped(name, lowerAscii);
  FUZZ_CHECK(quorrin::matchesMask(upperMask, lowerName) == result, detail);
  FUZZ_CHECK(quorrin::matchesMask(mapped(mask, lowerAscii), mapped(name, upperAscii)) == result, detail);

  // No anchor at the end: what matches still matches with more after it.
  if (result) FUZZ_CHECK(quorrin::matchesMask(mask, std::string(name) + "x.y*?"), detail);
  return 0;
}
