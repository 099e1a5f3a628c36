#include "embed/listing_order.h"

#include <algorithm>

#include "text/ascii_case.h"

namespace quorrin {
namespace {

unsigned char foldCase(char c) { return static_cast<unsigned char>(toLowerAscii(c)); }

bool listingOrder(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return foldCase(a[i]) < foldCase(b[i]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

}  // namespace

void sortListing(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), listingOrder);
}

}  // namespace quorrin
