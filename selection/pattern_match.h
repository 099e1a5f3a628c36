#pragma once
// The include and exclude patterns: the globs of the shell and of ignore
// files, matched against a file's own name or its path.

#include <string_view>

namespace quorrin {

/// True when `pattern` takes the file at `path` (its path from the current
/// folder, folders separated by "/"), ignoring ASCII letter case. "*" is any
/// run of characters within a name (backtracking: "*.png" takes "a.b.png"),
/// "?" one character (a whole UTF-8 sequence), "[abc]", "[a-z]" and "[!x]"
/// (or "[^x]") one character of a class. A pattern without "/" is matched
/// against the file's own name, one with "/" against its whole path, where a
/// "**" between slashes is any run of folders, none included; a pattern
/// ending in "/" takes every file below a folder it matches. A leading "./"
/// changes nothing. The empty pattern takes nothing.
bool matchesPattern(std::string_view pattern, std::string_view path);

}  // namespace quorrin
