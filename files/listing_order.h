#pragma once
// The order of every directory listing, the same on every platform.

#include <string>
#include <vector>

namespace quorrin {

/// Sorts names ignoring ASCII letter case, byte order breaking ties, so the
/// same directory gives the same page on every machine whatever order the
/// system delivers its entries in.
void sortListing(std::vector<std::string>& names);

/// True when `a` comes before `b` in that order.
bool listedBefore(const std::string& a, const std::string& b);

}  // namespace quorrin
