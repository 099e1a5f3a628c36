#include "app/progress_line.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "console/shown_name.h"
#include "console/text_width.h"
#include "system/termination.h"

namespace quorrin {
namespace {

constexpr double SHOW_AFTER_SECONDS = 0.5;
constexpr double REDRAW_SECONDS = 0.1;
// A name keeps at least this many columns before the figures give way.
constexpr int NAME_COLUMNS = 12;

std::string bytesText(std::uint64_t bytes) {
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string durationText(double seconds) {
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  }
  return text;
}

// The longest start of `name` that fits in `columns`, with "..." when cut.
std::string fitName(const std::string& name, int columns) {
  if (textColumns(name) <= columns) return name;
  std::string kept;
  int used = 0;
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t length = nextGlyph(rest, true).length;
    const int width = textColumns(rest.substr(0, length));
    if (used + width + 3 > columns) break;
    kept.append(rest.substr(0, length));
    used += width;
    rest.remove_prefix(length);
  }
  return kept + "...";
}

// The time the process ran: a stop (Ctrl-Z until `fg`) is left out.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() -
         secondsStopped();
}

}  // namespace

std::string progressText(std::string_view name, std::uint64_t done, std::uint64_t total, double seconds,
                         int columns, std::string_view position) {
  if (done > total) done = total;
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  std::vector<std::string> figures{std::to_string(percent) + "%", bytesText(done) + " of " + bytesText(total)};
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    figures.push_back(bytesText(static_cast<std::uint64_t>(rate)) + "/s");
    figures.push_back(durationText(static_cast<double>(total - done) / rate) + " left");
  }
  const std::string shown = shownName(name);
  const std::string lead = position.empty() ? std::string() : std::string(position) + "  ";
  for (std::size_t count = figures.size(); count > 0; --count) {
    std::string tail;
    for (std::size_t i = 0; i < count; ++i) tail += "  " + figures[i];
    const int room = columns - textColumns(tail) - textColumns(lead);
    if (room < NAME_COLUMNS && room < textColumns(shown)) continue;
    if (room < 4) continue;
    return lead + fitName(shown, room) + tail;
  }
  return {};
}

ProgressLine::ProgressLine(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadySeconds)) {
  idleSince_ = clock_();
}

void ProgressLine::update(const std::string& name, std::uint64_t done, std::uint64_t total, std::size_t index,
                          std::size_t count) {
  // Where the cursor cannot come back (a pipe, a file, TERM=dumb) no line is
  // ever drawn: nothing to time, no clock to read for every file.
  if (drawn_ < 0 && !cursorMovable()) return;
  const double now = clock_();
  if (name != name_ || done < lastDone_) {
    if (!name_.empty()) clear();
    name_ = name;
    position_ = count > 1 ? std::to_string(index) + "/" + std::to_string(count) : std::string();
    started_ = idleSince_;
  }
  lastDone_ = done;
  // A file whose news come whole (small, or read in one go) is about to be
  // reported: a line now would only flash.
  if (done >= total && drawn_ < 0) return;
  if (now - started_ < SHOW_AFTER_SECONDS) return;
  if (drawn_ >= 0 && now - drawn_ < REDRAW_SECONDS) return;
  // Only below a line just ended, on a console whose cursor can come back.
  const bool shown = drawn_ >= 0;
  if (!shown && (!cursorMovable() || cursorColumn() != 1)) return;
  // One column short of the width: a row filled to its end would move the
  // cursor on, and at the bottom scroll the screen.
  const std::string text = progressText(name, done, total, now - started_, consoleColumns() - 1, position_);
  if (text.empty()) return;
  if (!shown) {
    row_ = cursorRow();
    column_ = cursorColumn();
    markTransientLine(true);
  }
  const int columns = textColumns(text);
  printText(text + spaces(shownColumns_ - columns));
  moveCursor(row_, column_);
  shownColumns_ = columns;
  drawn_ = now;
}

void ProgressLine::clear() {
  if (drawn_ >= 0) {
    moveCursor(row_, column_);
    printText(spaces(shownColumns_));
    moveCursor(row_, column_);
    markTransientLine(false);
  }
  drawn_ = -1;
  shownColumns_ = 0;
  name_.clear();
  lastDone_ = 0;
  // The next file is timed from here, where a line can be drawn at all.
  if (cursorMovable()) idleSince_ = clock_();
}

}  // namespace quorrin
