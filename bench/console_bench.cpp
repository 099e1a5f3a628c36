// A file's console line as the page's writer prints it (printFileReport), on
// a device that takes the bytes and drops them: the console's own work per
// line, without the write that hands the line over. In a pipe or a file (no
// columns) and on an 80-column console; names in printable ASCII, in other
// scripts, and with controls shown as marks.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "app/embedding_run.h"
#include "console/console.h"
#include "console/terminal.h"

namespace {

class DroppingTerminal : public quorrin::Terminal {
 public:
  explicit DroppingTerminal(int columns) : columns_(columns) {}
  bool isConsole() const override { return columns_ > 0; }
  int columns() const override { return columns_; }
  int rows() const override { return 0; }
  bool utf8() const override { return true; }
  void writeText(std::string_view bytes) override { kept_ += bytes.size(); }
  void writeLineEnd() override { ++kept_; }
  void setColor(int) override {}
  void moveCursor(quorrin::CursorPosition, quorrin::CursorPosition) override {}
  void flush() override { benchmark::DoNotOptimize(kept_); }
  int readKeyByte(int) override { return quorrin::KEY_END_OF_INPUT; }
  bool keysFromTerminal() const override { return false; }

 private:
  int columns_;
  std::size_t kept_ = 0;
};

void reportLines(benchmark::State& state, int columns, const char* name) {
  DroppingTerminal terminal(columns);
  quorrin::useTerminal(terminal);
  quorrin::FileOutcome outcome;
  outcome.name = name;
  outcome.processed = true;
  for (auto _ : state) quorrin::printFileReport(outcome);
  state.SetItemsProcessed(state.iterations());
  quorrin::releaseTerminal();
}

BENCHMARK_CAPTURE(reportLines, pipe_ascii, 0, "f000001.bin");
BENCHMARK_CAPTURE(reportLines, pipe_long_ascii, 0, "2026-12-24 holiday photos, the whole family at the table 0001.jpeg");
BENCHMARK_CAPTURE(reportLines, pipe_scripts, 0, "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xCE\x95\xCE\xBB.png");
BENCHMARK_CAPTURE(reportLines, pipe_controls, 0, "a\x1b[2J\tb\x9b" "c.png");
BENCHMARK_CAPTURE(reportLines, console_ascii, 80, "f000001.bin");
BENCHMARK_CAPTURE(reportLines, console_long_ascii, 80, "2026-12-24 holiday photos, the whole family at the table 0001.jpeg");
BENCHMARK_CAPTURE(reportLines, console_scripts, 80, "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xCE\x95\xCE\xBB.png");

}  // namespace

BENCHMARK_MAIN();
