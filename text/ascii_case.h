#pragma once
// ASCII letter case: the one folding rule for option names, answers, masks,
// extensions and the listing order. Bytes outside A-Z and a-z stay as they
// are, so a multi-byte UTF-8 character is never split or changed.

#include <string>
#include <string_view>

namespace quorrin {

constexpr char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string toLowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = toLowerAscii(c);
  return result;
}

inline std::string toUpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = toUpperAscii(c);
  return result;
}

}  // namespace quorrin
