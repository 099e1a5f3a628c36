#include "selection/file_selection.h"

#include <new>

#include "files/listing.h"
#include "selection/mask_match.h"
#include "selection/pattern_match.h"

namespace quorrin {

// The platform's listing only narrows to ordinary files; which names match is
// the program's own matcher, so every platform selects the same files.
NameList collectMatchingFiles(std::string_view mask, std::string* failure, unsigned listingThreads,
                              const std::vector<FileIdentity>& leftOut) {
  if (failure != nullptr) failure->clear();
  if (mask.empty()) return {};
  // Narrowed in place: the names are never held twice.
  NameList selected = listDirectory("*", ListFilter::Plain, failure, ListingSpread{ListingSpread{}.from, listingThreads},
                                    leftOut);
  try {
    selected.keepIf([mask](std::string_view name) { return matchesMask(mask, name); });
  } catch (const std::bad_alloc&) {
    selected.clear();
  }
  return selected;
}

bool fileExists(std::string_view name, bool allowReadOnly) {
  if (name.empty()) return false;
  return !listDirectory(name, allowReadOnly ? ListFilter::ReadOnlyAllowed : ListFilter::Plain).empty();
}

namespace {

bool isSeparator(char c) { return FOLDER_SEPARATORS.find(c) != std::string_view::npos; }

// `path` as the patterns see it: folders separated by "/" alone, without
// "." folders or empty ones ("./a//b" is "a/b"); ".." stays, as nothing is
// looked up. `path` itself when it is so already, else `scratch`.
std::string_view patternPath(std::string_view path, std::string& scratch) {
  bool plain = !path.empty() && path.front() != '.';
  for (std::size_t i = 0; plain && i < path.size(); ++i) {
    if (!isSeparator(path[i])) continue;
    plain = path[i] == '/' && i + 1 < path.size() && path[i + 1] != '/' && path[i + 1] != '.';
  }
  if (plain) return path;
  scratch.clear();
  if (!path.empty() && isSeparator(path.front())) scratch.push_back('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view folder = path.substr(start, end - start);
    if (!folder.empty() && folder != ".") {
      if (!scratch.empty() && scratch.back() != '/') scratch.push_back('/');
      scratch.append(folder);
    }
    start = end + 1;
  }
  return scratch;
}

bool anyMatches(const std::vector<std::string>& patterns, std::string_view path) {
  for (const std::string& pattern : patterns)
    if (matchesPattern(pattern, path)) return true;
  return false;
}

}  // namespace

bool chooses(const FileChoice& choice, std::string_view path) {
  std::string scratch;
  const std::string_view seen = patternPath(path, scratch);
  const std::size_t slash = seen.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? seen : seen.substr(slash + 1);
  const bool asked = !choice.mask.empty() || !choice.includes.empty();
  const bool taken = !asked || (!choice.mask.empty() && matchesMask(choice.mask, name)) ||
                     anyMatches(choice.includes, seen);
  return taken && !anyMatches(choice.excludes, seen);
}

NameList collectChosenFiles(const FileChoice& choice, std::string* failure, unsigned listingThreads,
                            const std::vector<FileIdentity>& leftOut) {
  if (failure != nullptr) failure->clear();
  NameList selected = listDirectory("*", ListFilter::Plain, failure, ListingSpread{ListingSpread{}.from, listingThreads},
                                    leftOut);
  try {
    selected.keepIf([&choice](std::string_view name) { return chooses(choice, name); });
  } catch (const std::bad_alloc&) {
    selected.clear();
  }
  return selected;
}

NameList collectChosenTree(const FileChoice& choice, const std::vector<FileIdentity>& leftOut,
                           std::vector<UnlistedFolder>& unlisted, std::string* failure, unsigned listingThreads) {
  // Chosen before they are looked at: a file no pattern takes costs no stat.
  return listTree([&choice](std::string_view path) { return chooses(choice, path); }, leftOut, unlisted, failure,
                  ListingSpread{ListingSpread{}.from, listingThreads});
}

// A name of `leftOut`, told by what it leads to.
bool leadsToOneOf(const std::string& name, const std::vector<FileIdentity>& leftOut) {
  FileIdentity identity;
  if (leftOut.empty() || !identityOf(name, identity)) return false;
  for (const FileIdentity& file : leftOut)
    if (file.sameFile(identity)) return true;
  return false;
}

NameList chosenFromList(const FileChoice& choice, std::string_view list, bool nulEnded,
                        const std::vector<FileIdentity>& leftOut) {
  NameList names;
  NameSet seen;  // as the patterns see them
  std::string scratch;
  std::string chosen;
  const char end = nulEnded ? '\0' : '\n';
  while (!list.empty()) {
    const std::size_t at = list.find(end);
    std::string_view name = list.substr(0, at);
    list.remove_prefix(at == std::string_view::npos ? list.size() : at + 1);
    if (!nulEnded && !name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (name.empty() || !seen.insert(patternPath(name, scratch))) continue;
    if (!chooses(choice, name)) continue;
    chosen.assign(name);
    if (!leadsToOneOf(chosen, leftOut)) names.push_back(chosen);
  }
  return names;
}

}  // namespace quorrin
