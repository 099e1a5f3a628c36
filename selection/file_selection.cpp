#include "selection/file_selection.h"

#include <new>

#include "files/listing.h"
#include "selection/mask_match.h"

namespace quorrin {

// The platform's listing only narrows to ordinary files; which names match is
// the program's own matcher, so every platform selects the same files.
std::vector<std::string> collectMatchingFiles(std::string_view mask, std::string* failure, unsigned listingThreads,
                                              const std::vector<FileIdentity>& leftOut) {
  std::vector<std::string> selected;
  if (failure != nullptr) failure->clear();
  if (mask.empty()) return selected;
  try {
    const ListingSpread spread{ListingSpread{}.from, listingThreads};
    for (std::string& name : listDirectory("*", ListFilter::Plain, failure, spread, leftOut))
      if (matchesMask(mask, name)) selected.push_back(std::move(name));
  } catch (const std::bad_alloc&) {
    selected.clear();
  }
  return selected;
}

bool fileExists(std::string_view name, bool allowReadOnly) {
  if (name.empty()) return false;
  return !listDirectory(name, allowReadOnly ? ListFilter::ReadOnlyAllowed : ListFilter::Plain).empty();
}

}  // namespace quorrin
