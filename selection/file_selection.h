#pragma once
// Which files a run embeds, and the existence test of one name.

#include <string>
#include <string_view>
#include <vector>

#include "files/listing.h"

namespace quorrin {

/// Ordinary files of the current directory whose names match `mask`, in
/// listing order; empty when none. When the directory cannot be listed,
/// `failure` (when given) gets the system's words for why; it is left empty
/// otherwise. `listingThreads`: the threads the listing may spread its
/// looks at the entries over, the calling one among them. The files of
/// `leftOut` (the old page, the report) are never collected, whatever their
/// names.
std::vector<std::string> collectMatchingFiles(std::string_view mask, std::string* failure = nullptr,
                                              unsigned listingThreads = 1,
                                              const std::vector<FileIdentity>& leftOut = {});

/// True when a listing of `name` (wildcards act as in any pattern) yields an
/// ordinary file, or also a read-only one when `allowReadOnly`.
bool fileExists(std::string_view name, bool allowReadOnly);

}  // namespace quorrin
