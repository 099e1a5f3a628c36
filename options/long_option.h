#pragma once
// The rows of the long options and the texts made from them: the lines of
// --help and the listing that the shell's completion reads, so that neither
// keeps a list of its own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorrin {

/// How a shell completes the value of a long option that has no `values`
/// to offer.
enum class ValueCompletion : std::uint8_t { Nothing, Files };

/// What a long option puts into the run's report: a flag, a text, a count
/// or a list of texts; nothing (std::monostate) leaves the entry out of this
/// run's report.
using ReportedValue = std::variant<std::monostate, bool, std::string, std::uint64_t, std::vector<std::string>>;

/// An option of two dashes: "--name", or "--name=value" when it has a
/// `valueLabel`. Matched exactly (no letter case, no prefixes) wherever the
/// parse meets it in the place of an option, never as another option's
/// parameter; it is not in the table, so the usage screen does not show it.
struct LongOption {
  std::string name{};                 ///< "--report"
  std::string valueLabel{};           ///< "FILE" for "--report=FILE"; empty when it takes no value
  std::vector<std::string> values{};  ///< the values it accepts; empty: any non-empty one
  /// Applies the option with its value (empty for a plain option); returns
  /// the text of its echo line, or nothing to echo.
  std::function<std::string(std::string_view value)> apply{};
  /// Its description in --help; with `values`, one for each, every value
  /// then a line of its own ("--mime=standard").
  std::vector<std::string> help{};
  ValueCompletion completion = ValueCompletion::Nothing;
  /// Its entry in the report's options, under reportKey(name); none when null.
  std::function<ReportedValue()> report{};
  bool hidden = false;  ///< for tools: in neither --help nor the listing
  /// When set, false for a value it refuses besides those `values` refuses.
  std::function<bool(std::string_view value)> accepts{};
};
using LongOptions = std::vector<LongOption>;

/// The lines that --help shows for `options`, in their order: the option's
/// word from column 3, its description from column 27, wrapped to stay
/// within 80 columns.
std::vector<std::string> longOptionHelpLines(const LongOptions& options);

/// One line for each option that is not hidden, in order, fields split by
/// tabs: "--strict"; "--title=" for a value of any text; "--report=\tfiles";
/// "--mime=\tvalues\tstandard\tclassic".
std::vector<std::string> longOptionListing(const LongOptions& options);

/// The report's key for an option: its name without the dashes, each later
/// word capitalised ("--page-title" gives "pageTitle").
std::string reportKey(std::string_view name);

}  // namespace quorrin
