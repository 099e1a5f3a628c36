#include "selection/pattern_match.h"

#include <cstddef>

#include "text/ascii_case.h"

namespace quorrin {
namespace {

// A byte that begins no valid UTF-8 sequence is a character of its own,
// numbered past every code point so it never equals one.
constexpr char32_t LONE_BYTE = 0x110000;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Takes one character off the front of `text` (which is not empty): a whole
// UTF-8 sequence, or a single byte that starts none.
char32_t takeCharacter(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  char32_t value = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else if (lead >= 0x80) {
    length = 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || !isContinuation(static_cast<unsigned char>(text[i]))) {
      length = 0;
      break;
    }
    value = value << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  const bool valid = length == 1 || (length == 2 && value >= 0x80) ||
                     (length == 3 && value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) ||
                     (length == 4 && value >= 0x10000 && value <= 0x10FFFF);
  if (length == 0 || !valid) {
    text.remove_prefix(1);
    return LONE_BYTE + lead;
  }
  text.remove_prefix(length);
  return value;
}

char32_t foldCase(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
char32_t otherCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return c;
}

// Whether the class at the front of `pattern` ("[" included) takes `c`; the
// class is taken off `pattern`. False, with `pattern` untouched, when no "]"
// closes it: the "[" is then a character like any other.
bool takeClass(std::string_view& pattern, char32_t c, bool& matched) {
  std::string_view rest = pattern.substr(1);
  const bool negated = !rest.empty() && (rest.front() == '!' || rest.front() == '^');
  if (negated) rest.remove_prefix(1);
  bool found = false;
  bool first = true;  // a "]" right after the opening is itself
  while (!rest.empty() && (first || rest.front() != ']')) {
    first = false;
    const char32_t low = takeCharacter(rest);
    char32_t high = low;
    if (rest.size() >= 2 && rest[0] == '-' && rest[1] != ']') {
      rest.remove_prefix(1);
      high = takeCharacter(rest);
    }
    const auto within = [&](char32_t x) { return x >= low && x <= high; };
    if (within(c) || within(otherCase(c))) found = true;
  }
  if (rest.empty()) return false;
  pattern = rest.substr(1);
  matched = found != negated;
  return true;
}

// Whether the element at the front of `pattern` ("?", a class or a
// character) takes the character at the front of `name` (neither empty);
// both lose what was compared.
bool takeElement(std::string_view& pattern, std::string_view& name) {
  const char32_t c = takeCharacter(name);
  if (pattern.front() == '?') {
    pattern.remove_prefix(1);
    return true;
  }
  bool matched = false;
  if (pattern.front() == '[' && takeClass(pattern, c, matched)) return matched;
  return foldCase(takeCharacter(pattern)) == foldCase(c);
}

// One name against one component of a pattern, whole. Only the last "*"
// seen is ever backtracked to: a later "*" covers whatever an earlier one
// could have taken, so the work stays within pattern x name steps.
bool matchesName(std::string_view pattern, std::string_view name) {
  bool star = false;
  std::string_view afterStar;  // the pattern past the last "*"
  std::string_view starName;   // where that "*" took up the name
  while (!name.empty()) {
    if (!pattern.empty() && pattern.front() == '*') {
      while (!pattern.empty() && pattern.front() == '*') pattern.remove_prefix(1);
      if (pattern.empty()) return true;
      star = true;
      afterStar = pattern;
      starName = name;
      continue;
    }
    std::string_view p = pattern;
    std::string_view n = name;
    if (!p.empty() && takeElement(p, n)) {
      pattern = p;
      name = n;
      continue;
    }
    if (!star) return false;
    takeCharacter(starName);  // the "*" takes one character more
    pattern = afterStar;
    name = starName;
  }
  while (!pattern.empty() && pattern.front() == '*') pattern.remove_prefix(1);
  return pattern.empty();
}

// Takes the text up to the next "/" (or the end) off `path`, and the "/".
std::string_view takeComponent(std::string_view& path) {
  const std::size_t slash = path.find('/');
  const std::string_view component = path.substr(0, slash);
  path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  return component;
}

// A path against a pattern, folder by folder: the same walk as matchesName,
// with "**" as the star and whole names as the characters. Neither ends in
// "/", so an empty rest has no name left.
bool matchesPath(std::string_view pattern, std::string_view path) {
  bool star = false;
  std::string_view afterStar;
  std::string_view starPath;
  while (!path.empty()) {
    std::string_view p = pattern;
    if (!p.empty()) {
      const std::string_view element = takeComponent(p);
      if (element == "**") {
        star = true;
        pattern = afterStar = p;
        starPath = path;
        continue;
      }
      std::string_view n = path;
      if (matchesName(element, takeComponent(n))) {
        pattern = p;
        path = n;
        continue;
      }
    }
    if (!star) return false;
    takeComponent(starPath);  // "**" takes one folder more
    pattern = afterStar;
    path = starPath;
  }
  while (!pattern.empty()) {
    if (takeComponent(pattern) != "**") return false;
  }
  return true;
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view path) {
  while (pattern.substr(0, 2) == "./") pattern.remove_prefix(2);
  if (pattern.empty() || path.empty()) return false;
  if (pattern.find('/') == std::string_view::npos) {
    const std::size_t slash = path.rfind('/');
    return matchesName(pattern, slash == std::string_view::npos ? path : path.substr(slash + 1));
  }
  if (pattern.back() != '/') return matchesPath(pattern, path);
  // A folder and everything below it: any folder the path passes through.
  while (!pattern.empty() && pattern.back() == '/') pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
    if (matchesPath(pattern, path.substr(0, slash))) return true;
  }
  return false;
}

}  // namespace quorrin
