#pragma once
// The progress line of a long file: on a console that can place the cursor,
// one line below the last report, redrawn in place and blanked before the
// file's own report, so the screen at the end is what it would have been
// without it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorrin {

/// The line's text: `position` ("3/40", when given), the name as the
/// console shows it, the percentage, the bytes done of the total, the rate
/// and the time left, in at most `columns` columns (the name shortened
/// first, then the figures dropped from the right); empty when not even the
/// name's start and the percentage fit.
std::string progressText(std::string_view name, std::uint64_t done, std::uint64_t total, double seconds,
                         int columns, std::string_view position = {});

/// Follows the pieces of the file being written and keeps its line on the
/// console, at the console's width as it is at each drawing. Drawn only once
/// a file has taken half a second, at most ten times a second, and never
/// where the output is no console that takes cursor moves (a pipe, a file,
/// TERM=dumb).
class ProgressLine {
 public:
  /// Seconds on a steady clock; by default one that stands still while the
  /// process is stopped (Ctrl-Z), so a stop counts in no rate.
  using Clock = std::function<double()>;
  explicit ProgressLine(Clock clock = {});

  /// News of the file being written: `done` of `total` input bytes; it is
  /// file `index` of `count` (counted from 1), told on the line when there
  /// is more than one.
  void update(const std::string& name, std::uint64_t done, std::uint64_t total, std::size_t index = 1,
              std::size_t count = 1);
  /// Blanks the line when it is shown, the cursor back where it began, and
  /// lets the file go: the next file is timed from here (its first news may
  /// come only after a slow first read).
  void clear();

 private:
  Clock clock_;
  std::string name_;
  std::string position_;  // "3/40", or empty for a single file
  std::uint64_t lastDone_ = 0;
  double idleSince_ = 0;  // the last file's end: the next one's start
  double started_ = 0;
  double drawn_ = -1;  // when the line was last drawn; < 0 while not shown
  int row_ = 0;
  int column_ = 0;
  int shownColumns_ = 0;
};

}  // namespace quorrin
