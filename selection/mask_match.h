#pragma once
// The program's own wildcard matcher: case-insensitive, prefix-anchored,
// no backtracking.

#include <string_view>

namespace quorrin {

/// True when `name` matches `mask` ("*" settles on the first occurrence of the
/// character after it, "?" any character, the rest literal). Empty gives false.
bool matchesMask(std::string_view mask, std::string_view name);

}  // namespace quorrin
