#include "files/listing_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "text/ascii_case.h"

namespace quorrin {
namespace {

unsigned char foldCase(char c) { return static_cast<unsigned char>(toLowerAscii(c)); }

constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

// Eight bytes with A-Z folded to a-z at once; bytes from 0x80 on stay as
// they are, as foldCase leaves them.
std::uint64_t foldWord(std::uint64_t word) {
  const std::uint64_t low = word & ~HIGH_BITS;
  const std::uint64_t fromA = low + (0x80 - 'A') * EVERY_BYTE;     // high bit: at least 'A'
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * EVERY_BYTE;  // high bit: past 'Z'
  const std::uint64_t upper = fromA & ~pastZ & ~word & HIGH_BITS;
  return word | (upper >> 2);
}

std::uint64_t loadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Ignoring ASCII case; the shorter first where one folds to the start of the
// other; byte order between names that fold alike.
bool listingOrder(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Whole words skip the stretch that folds alike; the byte loop orders the rest.
  while (i + 8 <= common && foldWord(loadWord(a.data() + i)) == foldWord(loadWord(b.data() + i))) i += 8;
  for (; i < common; ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return foldCase(a[i]) < foldCase(b[i]);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return common != 0 && std::memcmp(a.data(), b.data(), common) < 0;  // memcmp compares unsigned bytes
}

// The first eight folded bytes, the first the most significant, zeros past
// the end: a smaller key is always an earlier name (one that ends early never
// keys above a longer one it starts), so only equal keys need the whole
// comparison.
std::uint64_t leadingKey(std::string_view name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? foldCase(name[i]) : 0u);
  return key;
}

// A key and the place of its name: twelve bytes, not sixteen, as all the
// names of a listing are sorted in them at once.
#pragma pack(push, 4)
struct SortEntry {
  std::uint64_t key;
  std::uint32_t index;
};
#pragma pack(pop)
static_assert(sizeof(SortEntry) == 12);

// Where each name goes: the i-th element is the place now of the name that
// goes to i. Small records sorted in place by a key that settles most pairs:
// far fewer cache misses than comparing and swapping the names themselves,
// and no second array of records at the peak of a large listing.
template <class Names>
std::vector<std::uint32_t> listingPermutation(const Names& names) {
  const std::size_t count = names.size();
  if (count > UINT32_MAX) throw std::bad_alloc();
  std::vector<SortEntry> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = {leadingKey(names[i]), static_cast<std::uint32_t>(i)};
  std::sort(order.begin(), order.end(), [&names](const SortEntry& a, const SortEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    return listingOrder(names[a.index], names[b.index]);
  });
  std::vector<std::uint32_t> places(count);
  for (std::size_t i = 0; i < count; ++i) places[i] = order[i].index;
  return places;
}

}  // namespace

bool listedBefore(std::string_view a, std::string_view b) { return listingOrder(a, b); }

void sortListing(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  std::vector<std::uint32_t> order = listingPermutation(names);
  // Each name moved once, in place, cycle by cycle: no second vector of
  // names at the peak. order[i] is where the name that goes to i is.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (order[i] == i) continue;
    std::string held = std::move(names[i]);
    std::size_t at = i;
    for (;;) {
      const std::size_t from = std::exchange(order[at], static_cast<std::uint32_t>(at));
      if (from == i) break;
      names[at] = std::move(names[from]);
      at = from;
    }
    names[at] = std::move(held);
  }
}

void sortListing(NameList& names) {
  if (names.size() < 2) return;
  names.reorder(listingPermutation(names));
}

}  // namespace quorrin
