#include "app/embedding_run.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "app/progress_line.h"
#include "app/run_plan.h"
#include "app/run_report.h"
#include "console/choice_prompt.h"
#include "console/console.h"
#include "console/shown_name.h"
#include "encoding/data_uri.h"
#include "files/input_file.h"
#include "files/listing.h"
#include "files/output_file.h"
#include "page/page_writer.h"
#include "selection/file_selection.h"

namespace quorrin {
namespace {

// The name of the folder the run is in, as a page's title: the root's own
// name where it has no other; empty when it cannot be told.
std::string currentFolderName() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return {};
  const std::u8string name = (here.has_filename() ? here.filename() : here).u8string();
  return std::string(name.begin(), name.end());
}

// The report's name as the console lines show it.
std::string shownReport(const std::string& path) { return path == "-" ? "standard output" : shownName(path); }

// True when the report at `path` would take the page's place: the page's
// file, or with --stdout the file that standard output is.
bool reportIsPage(const ProgramState& state) {
  if (state.reportPath == "-") return false;  // with --stdout the parse refused it
  if (!state.pageToStandardOutput) return sameDestination(state.reportPath, state.outputPath);
  FileIdentity output;
  FileIdentity report;
  return standardOutputIdentity(output) && identityOf(state.reportPath, report) && report.sameFile(output);
}

// The files the listing must never offer, whatever their names: the old
// page, the file standard output is when the page or the report goes there,
// and an earlier report.
std::vector<FileIdentity> filesLeftOut(const ProgramState& state) {
  std::vector<FileIdentity> leftOut;
  FileIdentity file;
  if (!state.pageToStandardOutput && identityOf(state.outputPath, file)) leftOut.push_back(file);
  if ((state.pageToStandardOutput || state.reportPath == "-") && standardOutputIdentity(file)) leftOut.push_back(file);
  if (!state.reportPath.empty() && state.reportPath != "-" && identityOf(state.reportPath, file))
    leftOut.push_back(file);
  return leftOut;
}

// The files the run takes, into `names`: by the mask alone from the listing
// as always, by the whole choice, from the walk of the folders (those it
// could not list into `unlisted`), or from a list of names; never one of
// the files the listing leaves out, and in a walk never the file standard
// output goes to either. False, with the run's line printed, when the
// current directory or the list cannot be read.
bool collectFiles(const ProgramState& state, unsigned listingThreads, NameList& names,
                  std::vector<UnlistedFolder>& unlisted) {
  const FileChoice choice{state.inputMask, state.includes, state.excludes};
  std::vector<FileIdentity> leftOut = filesLeftOut(state);
  std::string listFailure;
  if (!state.filesFrom.empty()) {
    std::string list;
    std::string reason;
    if (!readWholeInput(state.filesFrom, list, reason)) {
      const std::string source = state.filesFrom == "-" ? "standard input" : shownName(state.filesFrom);
      printText("Unable to read " + source + ": " + reason, true);
      return false;
    }
    names = chosenFromList(choice, list, state.nulEnded, leftOut);
  } else if (state.recursive) {
    FileIdentity output;
    if (standardOutputIdentity(output)) leftOut.push_back(output);
    names = collectChosenTree(choice, leftOut, unlisted, &listFailure, listingThreads);
  } else if (!state.includes.empty() || !state.excludes.empty()) {
    names = collectChosenFiles(choice, &listFailure, listingThreads, leftOut);
  } else {
    names = collectMatchingFiles(state.inputMask, &listFailure, listingThreads, leftOut);
  }
  if (!listFailure.empty()) {
    printText("Unable to list the current directory: " + listFailure, true);
    return false;
  }
  for (const UnlistedFolder& folder : unlisted) printText("Unable to list " + shownName(folder.path) + ": " + folder.reason, true);
  return true;
}

// A file the report tells of that the page writer did not open: its length
// wherever the system can tell it.
void measure(FileOutcome& outcome) {
  if (!outcome.processed && outcome.inputBytes == 0 && !fileLengthOf(outcome.name, outcome.inputBytes))
    outcome.inputBytes = 0;
}

}  // namespace

void printFileReport(const FileOutcome& outcome) {
  printNameLine(outcome.processed ? "Processed " : "Unable to process ", outcome.name);
}

Overwrite confirmOverwrite(const std::string& path, std::int32_t* flags, std::int32_t bit) {
  // A hidden file of that name would be replaced by the page just the same,
  // so it is asked about like any other.
  if (!fileExists(path, true) && !isHiddenFile(path)) return Overwrite::NothingThere;
  if (flags != nullptr && bit != 0 && (*flags & bit) != 0) return Overwrite::Agreed;

  std::string question = "\"";  // appended: "literal" + a temporary trips GCC 12's -Wrestrict
  question.append(shownName(path)).append("\" already exists, replace");
  switch (askChoice(question, "Yes/No/Always")) {
    case 1:
      return Overwrite::Agreed;
    case 3:
      if (flags != nullptr) *flags |= bit;
      return Overwrite::Agreed;
    default:  // No, or no answer can ever arrive
      return Overwrite::Declined;
  }
}

int runEmbedding(ProgramState& state) {
  const auto started = std::chrono::steady_clock::now();

  // Whatever cannot take the page or the report ends the run before anything
  // is asked, read or written.
  if (state.pageToStandardOutput) {
    OutputFile output;
    if (!output.openStandardOutput()) {
      printText("Unable to write standard output: " + output.failureReason(), true);
      return 1;
    }
  }
  ReportOutput report;
  if (!state.reportPath.empty()) {
    std::string reason = "It is the page";
    if (reportIsPage(state) || !report.open(state.reportPath, &reason)) {
      printText("Unable to write " + shownReport(state.reportPath) + ": " + reason, true);
      return 1;
    }
  }

  // The old page stays until the new one is whole; a page on standard
  // output replaces nothing.
  const Overwrite overwrite =
      state.pageToStandardOutput ? Overwrite::NothingThere : confirmOverwrite(state.outputPath, &state.flags, FLAG_REPLACE);
  if (overwrite == Overwrite::Declined) {
    printText("Aborded", true);
    return 1;
  }

  PageOptions options = pageOptionsFor(state);
  if (options.title.empty() && pageForm(options.form).alwaysTitled) options.title = currentFolderName();
  const RunPlan plan = planThisRun(options.encoding);
  // Neither the old page nor the report is ever embedded in the page.
  RunSummary summary;
  NameList names;
  // A listing, and the page's opening, may take long: the lines so far are out first.
  flushConsole();
  if (!collectFiles(state, plan.listingThreads, names, summary.unlistedFolders)) return 1;
  options.plan = planThisPage(plan, options.encoding, names.size(), names.fileBytes());
  summary.state = &state;
  // A folder left unlisted fails a strict run as a file that failed does.
  bool anyFailed = !summary.unlistedFolders.empty();
  if (names.empty()) {
    printText("No file matches the mask", true);
    if (overwrite == Overwrite::Agreed) removeReplaceable(state.outputPath);
    summary.reason = "No file matches the mask";
    summary.status = state.strict ? 1 : 0;
  } else {
    // A file's progress line goes before its own report and before the
    // line of a page that failed, so only the reports stay on the screen.
    ProgressLine progress;
    const bool keep = !state.reportPath.empty();
    std::size_t told = 0;
    const auto tell = [&](const FileOutcome& outcome) {
      progress.clear();
      if (!outcome.processed || !state.quiet) printFileReport(outcome);
      anyFailed = anyFailed || !outcome.processed;
      ++told;
      if (keep) {
        summary.files.push_back(outcome);
        measure(summary.files.back());
      }
    };
    const auto piece = [&](const std::string& name, std::uint64_t done, std::uint64_t total) {
      if (!state.quiet) progress.update(name, done, total, told + 1, names.size());
    };
    std::string reason;
    flushConsole();
    const PageStatus status = writePage(state.outputPath, names, options, tell, &reason, piece);
    progress.clear();
    if (status != PageStatus::Written) {
      const std::string page = state.pageToStandardOutput ? "standard output" : shownName(state.outputPath);
      printText("Unable to write " + page + ": " + reason, true);
      summary.reason = reason;
      summary.status = 1;
      for (std::size_t i = told; keep && i < names.size(); ++i) {
        FileOutcome outcome;
        outcome.name.assign(names[i]);
        outcome.mimeType = mimeTypeOf(outcome.name, options.mime);
        measure(outcome);
        summary.notReached.push_back(std::move(outcome));
      }
    } else {
      summary.pageWritten = true;
      summary.status = state.strict && anyFailed ? 1 : 0;
    }
  }

  if (!state.reportPath.empty()) {
    summary.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string reason;
    if (!report.write(summary, &reason)) {
      printText("Unable to write " + shownReport(state.reportPath) + ": " + reason, true);
      return 1;
    }
  }
  return summary.status;
}

}  // namespace quorrin
