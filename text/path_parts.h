#pragma once
// The parts of a path with "/" between its folders, as the program spells
// its names on every system.

#include <string_view>

namespace quorrin {

/// What follows the last "/": the whole path when it has none.
inline std::string_view bareNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The path up to its last "/", that included; empty for a bare name.
inline std::string_view prefixOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

/// The folder the path names its last part in: "." for a bare name, "/"
/// for one at the root.
inline std::string_view directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

}  // namespace quorrin
