#pragma once
// Walks the argument list once against the option table.

#include <string>
#include <vector>

#include "options/help_screens.h"
#include "options/option_table.h"

namespace quorrin {

/// The process's arguments; word 0 is the program. A number past the last
/// argument yields the empty text.
class ArgumentList {
 public:
  ArgumentList() = default;
  explicit ArgumentList(std::vector<std::string> words) : words_(std::move(words)) {}
  ArgumentList(int argc, char** argv) : words_(argv, argv + argc) {}
  const std::string& at(std::size_t index) const {
    static const std::string empty;
    return index < words_.size() ? words_[index] : empty;
  }

 private:
  std::vector<std::string> words_;
};

/// Applies flags, calls handlers, echoes what it applied and shows the usage
/// screen (with `texts`) or a message where the arguments say so. Returns 0
/// to go on, 1 to stop.
int parseCommandLine(OptionTable& table, const ArgumentList& arguments, const UsageTexts& texts);

/// Maps raw parameters by their pattern codes: an output parameter gains ".html"
/// unless it already ends so (any letter case). Never rejects.
std::vector<std::string> mapParameters(std::string_view pattern,
                                       const std::vector<std::string>& parameters);

}  // namespace quorrin
