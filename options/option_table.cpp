#include "options/option_table.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "text/ascii_case.h"

namespace quorrin {

namespace {

/// The characters of the short form are those that upper-casing leaves as they are.
std::string deriveShortName(std::string_view name) {
  std::string kept;
  for (char c : name) {
    if (toUpperAscii(c) == c) kept += c;
  }
  return toUpperAscii(trimSpaces(kept));
}

/// Number of parameters a pattern asks for: one per space, plus one.
std::int32_t parameterCount(std::string_view trimmedPattern) {
  std::size_t spaceCount = 0;
  for (char c : trimmedPattern) {
    if (c == ' ') ++spaceCount;
  }
  constexpr std::size_t largest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(spaceCount < largest ? spaceCount + 1 : largest);
}

}  // namespace

std::string_view trimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool isNumericPattern(std::string_view pattern, double* value) {
  // from_chars reads the leading numeric part without regard to the locale;
  // a pattern with none reads as 0, whose text "0" then decides.
  double number = 0;
  const auto parsed = std::from_chars(pattern.data(), pattern.data() + pattern.size(), number,
                                      std::chars_format::general);
  if (parsed.ec != std::errc{}) number = 0;
  if (value != nullptr) *value = number;
  // "inf" and "nan" would round-trip, but they are words, not bit values.
  if (!std::isfinite(number)) return false;

  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, number,
                                     std::chars_format::general, 16);
  if (written.ec != std::errc{}) return false;
  std::string_view form(text, static_cast<std::size_t>(written.ptr - text));
  if (!form.empty() && form.back() == '.') form.remove_suffix(1);
  return form == pattern;
}

std::int32_t flagBitsOf(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  // nearbyint under the default rounding mode sends a half to the even
  // neighbour; the range test comes first so the conversion is always defined.
  const double rounded = std::nearbyint(value);
  if (rounded <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

std::string_view nextPatternToken(std::string_view pattern, std::size_t& position) {
  if (position > pattern.size()) return {};
  std::size_t end = pattern.find(' ', position);
  if (end == std::string_view::npos) end = pattern.size();
  const std::string_view token = pattern.substr(position, end - position);
  position = end + 1;
  return trimSpaces(token);
}

std::string_view patternTokenCode(std::string_view token) {
  return token.substr(0, token.find(':'));
}

std::string_view patternTokenLabel(std::string_view token) {
  const std::size_t colon = token.find(':');
  return colon == std::string_view::npos ? token : token.substr(colon + 1);
}

bool registerOption(OptionTable& table, std::string_view name, OptionTarget target,
                    std::string_view pattern, std::string_view description) {
  name = trimSpaces(name);
  pattern = trimSpaces(pattern);
  double value = 0;
  const bool numeric = isNumericPattern(pattern, &value);

  OptionEntry entry;
  if (numeric) {
    if (std::holds_alternative<std::monostate>(target)) {
      entry.kind = OptionKind::Usage;
    } else if (auto* bits = std::get_if<std::int32_t*>(&target); bits != nullptr && *bits != nullptr) {
      entry.kind = OptionKind::Flag;
      entry.flagTarget = *bits;
    } else {
      return false;  // a handler, or bits with nowhere to go
    }
    entry.valueOrCount = flagBitsOf(value);
  } else {
    auto* handler = std::get_if<OptionHandler>(&target);
    if (handler == nullptr || *handler == nullptr) return false;
    entry.kind = OptionKind::Handler;
    entry.handler = *handler;
    entry.valueOrCount = parameterCount(pattern);
    entry.parameterPattern = std::string(pattern);
  }
  entry.name = std::string(name);
  entry.description = std::string(description);
  entry.shortName = deriveShortName(name);

  // A reused slot is taken over whole: nothing an earlier registration with
  // an empty name left there survives.
  if (table.entries.empty() || !table.entries.back().name.empty()) table.entries.emplace_back();
  table.entries.back() = std::move(entry);
  return true;
}

}  // namespace quorrin
