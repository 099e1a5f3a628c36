#pragma once
// The option framework's data: one registered option and the ordered table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorrin {

/// Callback of a handler option: receives the mapped parameters, parameter 1
/// first. The list lives only for the call. The caller binds it to whatever
/// the option writes, so the table needs no program-wide state.
using OptionHandler = std::function<void(const std::vector<std::string>& parameters)>;

/// The target of a registration: bits for a numeric pattern (none for a usage
/// option), a handler for any other pattern.
using OptionTarget = std::variant<std::monostate, std::int32_t*, OptionHandler>;

/// What an option does when the parser meets it.
enum class OptionKind {
  Usage,    ///< stops the parse; first on the command line it shows the usage screen
  Flag,     ///< ORs its bits into its target
  Handler,  ///< takes parameters and hands them to its handler
};

/// One registered option.
struct OptionEntry {
  std::string name;              ///< as typed, trimmed ("-Output")
  std::string shortName;         ///< derived from `name` ("-O"), possibly empty
  std::string parameterPattern;  ///< handler options only ("OUT:Output")
  std::string description;       ///< shown in the flag echo and on the usage screen
  OptionKind kind = OptionKind::Usage;
  std::int32_t* flagTarget = nullptr;  ///< flag options: receives the bits; never null then
  OptionHandler handler;               ///< handler options: never empty then
  /// A flag option's bits, a handler option's parameter count; for a usage
  /// option the number it was registered with, never read.
  std::int32_t valueOrCount = 0;
  std::uint8_t used = 0;  ///< 1 once a flag option has been applied

  bool isHandlerOption() const { return kind == OptionKind::Handler; }
  bool isFlagOption() const { return kind == OptionKind::Flag; }
  bool isUsageOption() const { return kind == OptionKind::Usage; }
};

/// The ordered table; index 0 is the first registration. Starts with one
/// empty entry, never shrinks.
struct OptionTable {
  std::vector<OptionEntry> entries{OptionEntry{}};
};

/// Registers an option; a numeric `pattern` makes a flag option whose bits are
/// the number (a usage option when the target is none), any other `pattern` a
/// handler option taking one parameter per token. The slot is the last entry
/// when its name is empty (taken over whole), else a new one. False, and the
/// table unchanged, when the target is of the wrong kind for `pattern`: a
/// handler or a null integer for a number, no handler for parameter tokens.
[[nodiscard]] bool registerOption(OptionTable& table, std::string_view name, OptionTarget target,
                                  std::string_view pattern, std::string_view description);

/// True when `pattern` is exactly the "%.16g" text form of the finite number
/// that its leading numeric part reads as ("0", "16", "-8", "0.5"; not "01",
/// "+1", "1e3", "inf" or ""); `value` receives that number either way.
bool isNumericPattern(std::string_view pattern, double* value = nullptr);

/// The flag bits of a numeric pattern's value: nearest 32-bit integer, a half to
/// the even neighbour, values beyond the range saturated, NaN as 0.
std::int32_t flagBitsOf(double value);

/// One parameter of a pattern: the token from `position` up to the next space,
/// trimmed; `position` moves past that space (or to the end). Past the end
/// the token is empty.
std::string_view nextPatternToken(std::string_view pattern, std::size_t& position);
/// Text before the token's first ":" (the whole token when it has none).
std::string_view patternTokenCode(std::string_view token);
/// Text after the token's first ":" (the whole token when it has none).
std::string_view patternTokenLabel(std::string_view token);

/// The space-only trim used throughout.
std::string_view trimSpaces(std::string_view text);

}  // namespace quorrin
