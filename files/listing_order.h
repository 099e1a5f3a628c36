#pragma once
// The order of every directory listing, the same on every platform.

#include <string>
#include <vector>

namespace quorrin {

/// Sorts names ignoring ASCII letter case, byte order breaking ties, so the
/// same directory gives the same page on every machine whatever order the
/// system delivers its entries in.
void sortListing(std::vector<std::string>& names);

}  // namespace quorrin
