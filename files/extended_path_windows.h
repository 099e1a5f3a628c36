#pragma once
// The form in which the Windows backend hands a path to the wide file calls.
//
// Win32 rewrites what it is given: it trims trailing dots and spaces from
// names, stops at 260 characters, and reads "nul" or "con" as devices. A
// directory listing yields names that this rewriting would change ("dot.",
// "space "), so every file call gets the "\\?\" form instead, which the
// system takes literally and at any length.

#include <string>
#include <string_view>

namespace quorrin {

/// `path` made absolute in the "\\?\" form: "/" as "\", "." and ".." taken
/// away by name, every other component kept as it is. A relative path starts
/// at `currentDirectory` (absolute, plain or "\\?\"), one beginning with "\"
/// at its root; "\\server\share\..." becomes "\\?\UNC\server\share\...". A
/// path that is in the "\\?\" or "\\.\" form already comes back unchanged.
std::wstring extendedPath(std::wstring_view path, std::wstring_view currentDirectory);

/// What a path names: a file the listing yielded is that file whatever its
/// name; a path the user gave keeps Win32's devices ("nul", "con.txt" where the
/// system says so), so such a page is still refused and never deleted.
enum class PathOf { ListedFile, UserPath };

/// The program's UTF-8 `path` (WTF-8 for lone surrogates) in the form for the
/// wide file calls: extendedPath from the current directory, or from a drive's
/// own for "D:name"; for a UserPath that Win32 takes for a device, that device
/// ("\\.\nul"). Empty when no form can be had (no memory, or an empty path).
std::wstring systemPath(std::string_view path, PathOf kind = PathOf::UserPath);

}  // namespace quorrin
