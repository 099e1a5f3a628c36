#pragma once
// The JSON account of one run that --report asks for.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "files/listing.h"
#include "files/output_file.h"
#include "page/page_writer.h"

namespace quorrin {

/// The report's format: raised when a field changes its meaning or goes.
inline constexpr int REPORT_VERSION = 1;

/// What a run did, for its report.
struct RunSummary {
  const ProgramState* state = nullptr;  ///< the options the run ran with
  bool pageWritten = false;             ///< the page is whole and in place
  std::string reason;                   ///< why not, when the page is not written
  std::vector<FileOutcome> files;       ///< every file the page writer told of, in page order
  /// The listed files it never told of, in page order: the page failed first.
  std::vector<FileOutcome> notReached;
  std::vector<UnlistedFolder> unlistedFolders;  ///< the folders below that a walk could not list
  double elapsedSeconds = 0;
  int status = 0;  ///< the exit status of the run, the report's own failure aside
};

/// The report as JSON text. A text that is not valid UTF-8 (a name in
/// another encoding, say) is carried twice: in its field with each invalid
/// byte as U+FFFD, and exactly, as Base64, in a field of the same name with
/// "Base64" appended ("name" and "nameBase64").
std::string runReportText(const RunSummary& summary);

/// Takes the report's next text; false when it cannot be written.
using ReportWrite = std::function<bool(std::string_view text)>;

/// The report's text as runReportText gives it, handed to `write` in parts
/// so that a report of many files is never whole in memory; false once a
/// write fails.
bool writeRunReport(const RunSummary& summary, const ReportWrite& write);

/// Where the report goes: opened before the run, so that a report that
/// cannot be written stops the run before anything is read or written, and
/// published whole or not at all as the page is once the run is done. "-"
/// is standard output, written after the run's console lines.
class ReportOutput {
 public:
  /// Readies `path`; false, with the system's words in `reason`, when it
  /// cannot be written.
  bool open(const std::string& path, std::string* reason);
  /// Writes and publishes the report of `summary`; false, with the system's
  /// words in `reason`, when that fails. An earlier report stays then.
  bool write(const RunSummary& summary, std::string* reason);
  /// The report's name as the console shows it.
  std::string shownPath() const;

 private:
  std::string path_;
  OutputFile file_;
};

}  // namespace quorrin
