#pragma once
// The JavaScript variable of a file: made from its name, and kept unique
// within one page.

#include <cstddef>
#include <string>
#include <string_view>

#include "files/name_list.h"

namespace quorrin {

/// "jsFile" followed by the name's ASCII letters and digits, lower case, the
/// first of them upper case.
std::string variableNameFor(std::string_view name);

/// Names already given out in one page; a name met again gets the smallest
/// decimal suffix from 2 up that is still free.
class UniqueNames {
 public:
  /// `name` itself when it is free: no copy is made of it then.
  std::string unique(std::string name) const;
  void take(const std::string& name) { used_.insert(name); }
  /// Room for `count` names, so that a page's names are not hashed again as it grows.
  void reserve(std::size_t count) { used_.reserve(count); }

 private:
  NameSet used_;
};

}  // namespace quorrin
