#pragma once
// The order of every directory listing, the same on every platform.

#include <string>
#include <string_view>
#include <vector>

#include "files/name_list.h"

namespace quorrin {

/// Sorts names ignoring ASCII letter case, byte order breaking ties, so the
/// same directory gives the same page on every machine whatever order the
/// system delivers its entries in.
void sortListing(std::vector<std::string>& names);
void sortListing(NameList& names);

/// True when `a` comes before `b` in that order.
bool listedBefore(std::string_view a, std::string_view b);

}  // namespace quorrin
