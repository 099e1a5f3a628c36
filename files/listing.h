#pragma once
// The listing side of the file-system seam: one directory's matching
// entries with their attributes. One backend per platform (listing_posix.cpp,
// listing_windows.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/name_list.h"

namespace quorrin {

/// The file a name leads to, after links, as the system tells files apart:
/// every name of one file gives the same device and file number.
struct FileIdentity {
  std::uint64_t device = 0;  ///< POSIX: st_dev; Windows: the volume's serial number
  std::uint64_t file = 0;    ///< POSIX: st_ino; Windows: the file index
  /// Its length and last write when the identity was taken: where a listing
  /// sees no identities (Windows), only an entry with both the same is
  /// looked at closer.
  std::uint64_t length = 0;
  std::int64_t written = 0;

  bool sameFile(const FileIdentity& other) const { return device == other.device && file == other.file; }
};

/// The identity of what `path` leads to; false when nothing is there.
bool identityOf(const std::string& path, FileIdentity& identity);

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
/// system's words for why; it is left empty when the listing worked. An
/// entry that is one of the files of `leftOut` is never yielded, whatever
/// its name.
/// How a listing's stats are spread over threads where the backend can:
/// from `from` matching names on, over at most `threads` (the calling
/// thread among them; at most 8). Below about a thousand names the threads
/// cost more than the stats they share.
struct ListingSpread {
  std::size_t from = 1024;
  unsigned threads = 1;
};

NameList listDirectory(std::string_view pattern, ListFilter filter,
                      std::string* failure = nullptr, ListingSpread spread = {},
                      const std::vector<FileIdentity>& leftOut = {});

/// The characters that end a folder's name in a path on this system: "/",
/// and on Windows "\\" as well.
extern const std::string_view FOLDER_SEPARATORS;

/// A folder that a walk could not list, and the system's words for why.
struct UnlistedFolder {
  std::string path;
  std::string reason;
};

/// The ordinary files of the current directory and of its folders at any
/// depth, as paths from it ("sub/deep/a.png", "/" on every system), sorted
/// as a listing is. Folders that links lead to are not entered, so no walk
/// goes round; dot folders are left as dot files are (on Windows, folders
/// with the hidden or system attribute). `wanted` is asked of every file's
/// path before its attributes are looked at; a file that is one of
/// `leftOut` is left out wherever it lies. A folder below that cannot be
/// listed is skipped and named in `unlisted`, in listing order; the current
/// directory itself failing lists nothing, with the system's words in
/// `failure`. The stats of the whole tree are spread as `spread` says, as
/// those of one folder are.
NameList listTree(const std::function<bool(std::string_view path)>& wanted, const std::vector<FileIdentity>& leftOut,
                  std::vector<UnlistedFolder>& unlisted, std::string* failure = nullptr, ListingSpread spread = {});

}  // namespace quorrin
