#pragma once
// Every entry of a directory, dot names included: what a case looks at to see
// that nothing was left behind, hidden temporaries least of all.

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorrin::testing {

/// The names in `directory` but "." and "..", sorted by bytes.
inline std::vector<std::string> directoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(directory.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorrin::testing
