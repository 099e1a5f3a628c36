#pragma once
// The usage screen and the one-option syntax line: read-only views of the table.

#include <cstddef>
#include <string_view>

#include "options/option_table.h"

namespace quorrin {

/// The usage screen's texts that are the program's rather than the table's.
struct UsageTexts {
  std::string_view programName;  ///< shown upper-cased in the syntax line
  std::string_view footer;       ///< the last line, after a blank one; none when empty
};

/// Prints the usage screen (syntax, one row per named option, footer) and
/// waits for a key; returns at once when no key can arrive.
void showUsage(const OptionTable& table, const UsageTexts& texts);

/// Prints the syntax of entry `index` in double quotes and ends the line.
void printOptionSyntax(const OptionTable& table, std::size_t index);

}  // namespace quorrin
