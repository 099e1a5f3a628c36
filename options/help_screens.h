#pragma once
// The usage screen and the one-option syntax line: read-only views of the table.

#include <cstddef>

#include "options/option_table.h"

namespace quorrin {

/// Prints the usage screen (syntax, one row per named option, footer) and
/// waits for a key; returns at once when no key can arrive.
void showUsage(const OptionTable& table);

/// Prints the syntax of entry `index` in double quotes and ends the line.
void printOptionSyntax(const OptionTable& table, std::size_t index);

}  // namespace quorrin
