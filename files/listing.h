#pragma once
// The listing side of the file-system seam: one directory's matching
// entries with their attributes. One backend per platform (listing_posix.cpp,
// listing_windows.cpp).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorrin {

/// Which entries a listing may yield besides ordinary files.
enum class ListFilter {
  Plain,            ///< ordinary files only
  ReadOnlyAllowed,  ///< ordinary and read-only files
};

/// Names of one directory matching `pattern` under `filter`, bare (no
/// directory part), sorted ignoring ASCII case with byte order breaking ties.
/// "*" and "?" in the last component are wildcards; without them the pattern
/// names exactly one entry. A directory that cannot be listed (opened, or
/// read to its end) lists nothing, and `failure`, when given, gets the
/// system's words for why; it is left empty when the listing worked.
/// How a listing's stats are spread over threads where the backend can:
/// from `from` matching names on, over at most `threads` (the calling
/// thread among them; at most 8). Below about a thousand names the threads
/// cost more than the stats they share.
struct ListingSpread {
  std::size_t from = 1024;
  unsigned threads = 1;
};

std::vector<std::string> listDirectory(std::string_view pattern, ListFilter filter,
                                       std::string* failure = nullptr, ListingSpread spread = {});

}  // namespace quorrin
