/*
 * Builds strings from the option rows and prints nothing itself. The help lines and the listing
 * each walk the rows in order and skip hidden ones; help passes every term through one wrapping
 * routine that appends finished lines to a shared list. The report key depends on the name alone,
 * and no state survives a call.
 */
#include "options/long_option.h"

#include <cstddef>

namespace quorrin {
namespace {

constexpr std::size_t kTermColumn = 2;
constexpr std::size_t kTextColumn = 26;
constexpr std::size_t kWidth = 80;

// `term` and its description, the words carried over to further lines at
// the description's column; a term that leaves less than two blanks before
// that column gets a line of its own.
void addHelpEntry(std::vector<std::string>& lines, const std::string& term, std::string_view text) {
  std::string line = std::string(kTermColumn, ' ') + term;
  // With the indent of 2, a term of 22 characters still fits (24 + 2 = 26); one of 23 moves the
  // description to the next line.
  if (line.size() + 2 > kTextColumn && !text.empty()) {
    lines.push_back(line);
    line.clear();
  }
  line.resize(kTextColumn, ' ');
  bool lineHasWord = false;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // Repeated blanks yield empty words, so they collapse into one.
    if (word.empty()) continue;
    // A word wider than the 54 columns left is never split: it stands alone and overruns the
    // width.
    if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
      lines.push_back(line);
      line.assign(kTextColumn, ' ');
      lineHasWord = false;
    }
    if (lineHasWord) line += ' ';
    line += word;
    lineHasWord = true;
  }
  if (!lineHasWord) line.erase(line.find_last_not_of(' ') + 1);
  lines.push_back(line);
}

}  // namespace

std::vector<std::string> longOptionHelpLines(const LongOptions& options) {
  std::vector<std::string> lines;
  for (const LongOption& option : options) {
    if (option.hidden) continue;
    // Values and descriptions pair up by index, so unequal counts fall through to a single entry
    // with the first description.
    if (!option.values.empty() && option.help.size() == option.values.size()) {
      for (std::size_t i = 0; i < option.values.size(); ++i)
        addHelpEntry(lines, option.name + "=" + option.values[i], option.help[i]);
      continue;
    }
    const std::string term = option.valueLabel.empty() ? option.name : option.name + "=" + option.valueLabel;
    addHelpEntry(lines, term, option.help.empty() ? std::string_view() : std::string_view(option.help.front()));
  }
  return lines;
}

std::vector<std::string> longOptionListing(const LongOptions& options) {
  std::vector<std::string> lines;
  for (const LongOption& option : options) {
    if (option.hidden) continue;
    std::string line = option.name;
    if (!option.valueLabel.empty()) {
      line += '=';
      // A fixed set of values takes precedence over file completion.
      if (!option.values.empty()) {
        line += "\tvalues";
        for (const std::string& value : option.values) line += "\t" + value;
      } else if (option.completion == ValueCompletion::Files) {
        line += "\tfiles";
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string reportKey(std::string_view name) {
  while (!name.empty() && name.front() == '-') name.remove_prefix(1);
  std::string key;
  bool capital = false;
  for (const char c : name) {
    // Dashes only set the flag, so several in a row act as one and a trailing one vanishes.
    if (c == '-') {
      capital = true;
      continue;
    }
    key += capital && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    capital = false;
  }
  return key;
}

}  // namespace quorrin
