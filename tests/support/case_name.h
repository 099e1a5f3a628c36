#pragma once
// Names for the cases of a parameterised test, made from each case's own
// data, so a table needs no name column and the runner shows a short name
// instead of the bytes of the parameter.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorrin::testing {

/// The letters and digits of `text` in their own case, other ASCII dropped:
/// "-Output" gives "Output", "a.png" gives "apng". A byte outside ASCII is
/// spelt "x" and two hex digits; text left with nothing is "Empty", "Space"
/// or "Spaces", or else its bytes in hex, so no part of a name goes missing.
inline std::string caseWord(std::string_view text) {
  const auto hex = [](unsigned char c) {
    char spelt[4];
    std::snprintf(spelt, sizeof spelt, "x%02X", c);
    return std::string(spelt);
  };
  std::string word;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      word.push_back(ch);
    } else if (c >= 0x80) {
      word += hex(c);
    }
  }
  if (!word.empty()) return word;
  if (text.empty()) return "Empty";
  if (text.find_first_not_of(' ') == std::string_view::npos) return text.size() == 1 ? "Space" : "Spaces";
  for (const char ch : text) word += hex(static_cast<unsigned char>(ch));
  return word;
}

/// `caseWord` of every part, joined by "_": {"-Output", "page"} gives "Output_page".
template <typename Parts>
std::string caseName(const Parts& parts) {
  std::string name;
  for (const auto& part : parts) {
    if (!name.empty()) name += '_';
    name += caseWord(part);
  }
  return name;
}

inline std::string caseName(std::initializer_list<std::string_view> parts) {
  return caseName<std::initializer_list<std::string_view>>(parts);
}

}  // namespace quorrin::testing
