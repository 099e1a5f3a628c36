#pragma once
// The JSON account of one run that --report asks for.

#include <string>
#include <vector>

#include "app/program_state.h"
#include "page/page_writer.h"

namespace quorrin {

/// What a run did, for its report.
struct RunSummary {
  const ProgramState* state = nullptr;  ///< the options the run ran with
  bool pageWritten = false;             ///< the page is whole and in place
  std::vector<FileOutcome> files;       ///< every listed file, in page order
  double elapsedSeconds = 0;
  int status = 0;  ///< the exit status of the run, the report's own failure aside
};

/// The report as JSON text. A text that is not valid UTF-8 (a name in
/// another encoding, say) is carried twice: in its field with each invalid
/// byte as U+FFFD, and exactly, as Base64, in a field of the same name with
/// "Base64" appended ("name" and "nameBase64").
std::string runReportText(const RunSummary& summary);

/// Writes the report to `path`, published whole or not at all as the page
/// is; a file already there is replaced. False, with the system's words in
/// `reason`, when it cannot be written.
bool writeRunReport(const std::string& path, const RunSummary& summary, std::string* reason);

}  // namespace quorrin
