#include "app/embedding_run.h"

#include <string>
#include <vector>

#include "app/progress_line.h"
#include "console/choice_prompt.h"
#include "console/console.h"
#include "console/shown_name.h"
#include "embed/file_selection.h"
#include "embed/file_system.h"
#include "embed/page_writer.h"

namespace quorrin {

void printFileReport(const FileOutcome& outcome) {
  printText(outcome.processed ? "Processed " : "Unable to process ");
  printText(shownName(outcome.name), true);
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
  std::vector<std::string> names;

  // The old page goes before the listing and the new one is created after
  // it, so neither is ever embedded in the page.
  if (!confirmOverwrite(state.outputPath, &state.flags, FLAG_REPLACE)) {
    printText("Aborded", true);
    return 1;
  }

  std::string listFailure;
  names = collectMatchingFiles(state.inputMask, &listFailure);
  if (!listFailure.empty()) {
    printText("Unable to list the current directory: " + listFailure, true);
    return 1;
  }
  if (names.empty()) {
    printText("No file matches the mask", true);
    return 0;
  }

  // A file's progress line goes before its own report and before the
  // line of a page that failed, so only the reports stay on the screen.
  ProgressLine progress;
  const auto report = [&progress](const FileOutcome& outcome) {
    progress.clear();
    printFileReport(outcome);
  };
  const auto piece = [&progress](const std::string& name, std::uint64_t done, std::uint64_t total) {
    progress.update(name, done, total);
  };
  std::string reason;
  const PageStatus status = writePage(state.outputPath, names, pageOptionsFor(state.flags), report, &reason, piece);
  progress.clear();
  if (status != PageStatus::Written) {
    printText("Unable to write " + shownName(state.outputPath) + ": " + reason, true);
    return 1;
  }
  return 0;
}

}  // namespace quorrin
