#pragma once
// Walks the argument list once against the option table.

#include <string>
#include <string_view>
#include <vector>

#include "options/help_screens.h"
#include "options/long_option.h"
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

/// Applies flags, calls handlers, applies long options, echoes what it
/// applied and shows the usage screen (with `texts`) or a message where the
/// arguments say so. A long option without a value it accepts is an
/// unknown argument. Without `echo` the header and the echo lines are left
/// out, the messages and the usage screen not. Returns 0 to go on, 1 to stop.
int parseCommandLine(OptionTable& table, const ArgumentList& arguments, const UsageTexts& texts,
                     const LongOptions& longOptions = {}, bool echo = true);

/// A long option that the parse would reach, and its value.
struct ReachedLongOption {
  std::string name;
  std::string value;
};

/// The long options that parseCommandLine would reach on `arguments`, in
/// order, up to where it would stop; for what must be known before anything
/// is printed. Prints nothing and changes nothing.
std::vector<ReachedLongOption> reachedLongOptions(const OptionTable& table, const ArgumentList& arguments,
                                                  const LongOptions& longOptions);

/// Maps raw parameters by their pattern codes: an output parameter gains ".html"
/// unless it already ends so (any letter case). Never rejects.
std::vector<std::string> mapParameters(std::string_view pattern,
                                       const std::vector<std::string>& parameters);

}  // namespace quorrin
