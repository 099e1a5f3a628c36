#include "page/variable_names.h"

#include "text/ascii_case.h"

namespace quorrin {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string variableNameFor(std::string_view name) {
  std::string out = "jsFile";
  for (const char c : name)
    if (isAsciiAlnum(c)) out.push_back(toLowerAscii(c));
  if (out.size() > 6) out[6] = toUpperAscii(out[6]);
  return out;
}

std::string UniqueNames::unique(std::string name) const {
  if (!used_.contains(name)) return name;
  std::string candidate;
  for (unsigned long suffix = 2;; ++suffix) {
    candidate = name + std::to_string(suffix);
    if (!used_.contains(candidate)) return candidate;
  }
}

}  // namespace quorrin
