#pragma once
// The option framework's data: one registered option and the ordered table.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorrin {

/// Callback of a handler option: receives the mapped parameters, parameter 1
/// first. The list lives only for the call.
using OptionHandler = void (*)(const std::vector<std::string>& parameters);

/// The one untyped target of a registration, made type-safe: the spec decides
/// which alternative is used (an integer for a numeric spec, else a handler).
using OptionTarget = std::variant<std::monostate, std::int32_t*, OptionHandler>;

/// One registered option.
struct OptionEntry {
  std::string name;         ///< as typed, trimmed ("-Output")
  std::string shortName;    ///< derived from `name` ("-O"), possibly empty
  std::string paramSpec;    ///< handler options only ("OUT:Output")
  std::string description;  ///< shown in the flag echo and on the usage screen
  std::int32_t* flagTarget = nullptr;  ///< flag options: receives the bits
  OptionHandler handler = nullptr;     ///< handler options
  std::int32_t valueOrCount = 0;  ///< flag: its bits; handler: parameter count
  std::uint8_t used = 0;          ///< 1 once a flag option has been applied

  bool isHandlerOption() const { return handler != nullptr; }
  bool isFlagOption() const { return handler == nullptr && flagTarget != nullptr; }
  bool isUsageOption() const { return handler == nullptr && flagTarget == nullptr; }
};

/// The ordered table; index 0 is the first registration. Starts with one
/// empty entry, never shrinks.
struct OptionTable {
  std::vector<OptionEntry> entries{OptionEntry{}};
};

/// Registers an option; a numeric `spec` makes a flag option whose bits are
/// the number, any other spec a handler option taking one parameter per token.
void registerOption(OptionTable& table, std::string_view name, OptionTarget target,
                    std::string_view spec, std::string_view description);

/// True when `spec` is exactly the text form of its own numeric value
/// ("0", "16", "-8"; not "01", "+1", "1e3" or ""); `value` receives it.
bool isNumericSpec(std::string_view spec, double* value = nullptr);

/// Plain ASCII case conversions and the space-only trim used throughout.
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);
std::string_view trimSpaces(std::string_view text);

}  // namespace quorrin
