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
NameList collectMatchingFiles(std::string_view mask, std::string* failure = nullptr, unsigned listingThreads = 1,
                              const std::vector<FileIdentity>& leftOut = {});

/// True when a listing of `name` (wildcards act as in any pattern) yields an
/// ordinary file, or also a read-only one when `allowReadOnly`.
bool fileExists(std::string_view name, bool allowReadOnly);

/// What takes a file besides the listing's own rules: -Input's mask and the
/// include and exclude patterns.
struct FileChoice {
  std::string mask;  ///< empty for none
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
};

/// True when `choice` takes the file at `path` (from the current folder, or
/// as a list spells it): the mask matches its own name or an include pattern
/// matches, or there is neither to ask; and no exclude pattern matches.
bool chooses(const FileChoice& choice, std::string_view path);

/// collectMatchingFiles for a whole choice.
NameList collectChosenFiles(const FileChoice& choice, std::string* failure = nullptr, unsigned listingThreads = 1,
                            const std::vector<FileIdentity>& leftOut = {});

/// The files of the current directory and of its folders at any depth that
/// `choice` takes, as listTree yields them; the looks at their entries are
/// spread over `listingThreads` as a listing's are.
NameList collectChosenTree(const FileChoice& choice, const std::vector<FileIdentity>& leftOut,
                           std::vector<UnlistedFolder>& unlisted, std::string* failure = nullptr,
                           unsigned listingThreads = 1);

/// The names of a list that `choice` takes, in the list's order and as it
/// spells them: one a line (a CR before the line end is no part of the
/// name), or each ended by a NUL byte when `nulEnded`. Empty names are
/// skipped, and a name given again (however many "./" and "//" it has) is
/// kept at its first place only. A name that leads to one of `leftOut` is
/// left out as a listing leaves it.
NameList chosenFromList(const FileChoice& choice, std::string_view list, bool nulEnded,
                        const std::vector<FileIdentity>& leftOut = {});

}  // namespace quorrin
