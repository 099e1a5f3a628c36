#include "app/embedding_run.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/progress_line.h"
#include "app/run_plan.h"
#include "app/run_report.h"
#include "console/choice_prompt.h"
#include "console/console.h"
#include "console/shown_name.h"
#include "files/output_file.h"
#include "page/page_writer.h"
#include "selection/file_selection.h"

namespace quorrin {

void printFileReport(const FileOutcome& outcome) {
  printNameLine(outcome.processed ? "Processed " : "Unable to process ", outcome.name);
}

bool confirmOverwrite(const std::string& path, std::int32_t* flags, std::int32_t bit) {
  // A hidden file of that name would be emptied by creating the page just the
  // same, so it is asked about like any other.
  if (!fileExists(path, true) && !isHiddenFile(path)) return true;

  if (flags != nullptr && bit != 0 && (*flags & bit) != 0) {
    removeFile(path);
    return true;
  }

  std::string question = "\"";  // appended: "literal" + a temporary trips GCC 12's -Wrestrict
  question.append(shownName(path)).append("\" already exists, replace");
  switch (askChoice(question, "Yes/No/Always")) {
    case 1:
      removeFile(path);
      return true;
    case 3:
      if (flags != nullptr) *flags |= bit;
      removeFile(path);
      return true;
    default:  // No, or no answer can ever arrive
      return false;
  }
}

int runEmbedding(ProgramState& state) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> names;

  // The old page goes before the listing and the new one is created after
  // it, so neither is ever embedded in the page. A page on standard output
  // replaces nothing.
  if (!state.pageToStandardOutput && !confirmOverwrite(state.outputPath, &state.flags, FLAG_REPLACE)) {
    printText("Aborded", true);
    return 1;
  }

  PageOptions options = pageOptionsFor(state);
  const RunPlan plan = planThisRun(options.encoding);
  options.plan = plan.page;
  std::string listFailure;
  names = collectMatchingFiles(state.inputMask, &listFailure, plan.listingThreads);
  if (!listFailure.empty()) {
    printText("Unable to list the current directory: " + listFailure, true);
    return 1;
  }

  RunSummary summary;
  summary.state = &state;
  bool anyFailed = false;
  if (names.empty()) {
    printText("No file matches the mask", true);
    summary.status = state.strict ? 1 : 0;
  } else {
    // A file's progress line goes before its own report and before the
    // line of a page that failed, so only the reports stay on the screen.
    ProgressLine progress;
    const bool keep = !state.reportPath.empty();
    const auto report = [&](const FileOutcome& outcome) {
      progress.clear();
      printFileReport(outcome);
      anyFailed = anyFailed || !outcome.processed;
      if (keep) summary.files.push_back(outcome);
    };
    const auto piece = [&progress](const std::string& name, std::uint64_t done, std::uint64_t total) {
      progress.update(name, done, total);
    };
    std::string reason;
    const PageStatus status = writePage(state.outputPath, names, options, report, &reason, piece);
    progress.clear();
    if (status != PageStatus::Written) {
      const std::string page = state.pageToStandardOutput ? "standard output" : shownName(state.outputPath);
      printText("Unable to write " + page + ": " + reason, true);
      summary.status = 1;
    } else {
      summary.pageWritten = true;
      summary.status = state.strict && anyFailed ? 1 : 0;
    }
  }

  if (!state.reportPath.empty()) {
    summary.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string reason;
    if (!writeRunReport(state.reportPath, summary, &reason)) {
      printText("Unable to write " + shownName(state.reportPath) + ": " + reason, true);
      return 1;
    }
  }
  return summary.status;
}

}  // namespace quorrin
