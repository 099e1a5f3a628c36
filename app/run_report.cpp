#include "app/run_report.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>

#include "console/console.h"
#include "console/shown_name.h"
#include "encoding/encode_kernels.h"
#include "files/output_file.h"

namespace quorrin {
namespace {

using Json = nlohmann::ordered_json;

bool isValidUtf8(const std::string& text) {
  try {
    static_cast<void>(Json(text).dump());
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

std::string base64Of(const std::string& bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  encodeBase64Fast(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data());
  return text;
}

// Puts `text` under `key`, and its exact bytes beside it when the text is
// not valid UTF-8 (JSON strings can hold only Unicode).
void putText(Json& object, const std::string& key, const std::string& text) {
  object[key] = text;
  if (!isValidUtf8(text)) object[key + "Base64"] = base64Of(text);
}

}  // namespace

std::string runReportText(const RunSummary& summary) {
  const ProgramState& state = *summary.state;
  Json report = Json::object();
  report["reportVersion"] = REPORT_VERSION;
  if (state.pageToStandardOutput) {
    report["page"] = nullptr;
  } else {
    putText(report, "page", state.outputPath);
  }
  report["pageWritten"] = summary.pageWritten;
  if (!summary.pageWritten && !summary.reason.empty()) putText(report, "reason", summary.reason);

  Json options = Json::object();
  putText(options, "input", state.inputMask);
  options["replace"] = (state.flags & FLAG_REPLACE) != 0;
  options["hex"] = (state.flags & FLAG_HEX) != 0;
  options["javaScript"] = (state.flags & FLAG_JAVASCRIPT) != 0;
  // The long options' entries come from their rows, read on a copy of the
  // state since the rows are made to write into one.
  ProgramState rowState = state;
  for (const LongOption& row : programLongOptions(rowState)) {
    if (!row.report) continue;
    const ReportedValue value = row.report();
    if (const bool* flag = std::get_if<bool>(&value)) {
      options[reportKey(row.name)] = *flag;
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
      putText(options, reportKey(row.name), *text);
    } else if (const std::uint64_t* count = std::get_if<std::uint64_t>(&value)) {
      options[reportKey(row.name)] = *count;
    } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
      // A pattern is the user's own words: a byte that is no UTF-8 shows as
      // U+FFFD, as in any text.
      options[reportKey(row.name)] = *texts;
    }
  }
  report["options"] = options;

  Json files = Json::array();
  std::uint64_t processed = 0;
  std::uint64_t inputBytes = 0;
  std::uint64_t uriBytes = 0;
  const auto add = [&](const FileOutcome& outcome, const char* status) {
    Json file = Json::object();
    putText(file, "name", outcome.name);
    file["status"] = status;
    file["size"] = outcome.inputBytes;
    file["uriSize"] = outcome.uriBytes;
    file["mimeType"] = outcome.mimeType;
    if (outcome.processed) {
      file["variable"] = outcome.variable;
      ++processed;
    } else if (!outcome.reason.empty()) {
      putText(file, "reason", outcome.reason);
    }
    inputBytes += outcome.inputBytes;
    uriBytes += outcome.uriBytes;
    files.push_back(std::move(file));
  };
  for (const FileOutcome& outcome : summary.files) add(outcome, outcome.processed ? "processed" : "failed");
  for (const FileOutcome& outcome : summary.notReached) add(outcome, "notReached");
  report["files"] = std::move(files);
  if (state.recursive) {
    Json folders = Json::array();
    for (const UnlistedFolder& folder : summary.unlistedFolders) {
      Json entry = Json::object();
      putText(entry, "name", folder.path);
      putText(entry, "reason", folder.reason);
      folders.push_back(std::move(entry));
    }
    report["unlistedFolders"] = std::move(folders);
  }
  const std::size_t listed = summary.files.size() + summary.notReached.size();
  report["totals"] = Json{{"files", listed},
                          {"processed", processed},
                          {"failed", summary.files.size() - processed},
                          {"notReached", summary.notReached.size()},
                          {"size", inputBytes},
                          {"uriSize", uriBytes}};
  report["elapsedSeconds"] = summary.elapsedSeconds;
  report["status"] = summary.status;
  // Every invalid byte was given its exact form beside; the text keeps a
  // readable one.
  return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool ReportOutput::open(const std::string& path, std::string* reason) {
  path_ = path;
  // Standard output is there already; one that was closed is refused now.
  const bool ready = path == "-" ? file_.openStandardOutput() && file_.close() : file_.create(path);
  if (!ready && reason != nullptr) {
    *reason = file_.failureReason();
    if (reason->empty()) *reason = "Unable to create the file";
  }
  return ready;
}

bool ReportOutput::write(const RunSummary& summary, std::string* reason) {
  const std::string text = runReportText(summary);
  // After every console line so far, which may go to the same stream.
  flushConsole();
  if ((path_ != "-" || file_.openStandardOutput()) && file_.write(text) && file_.close()) return true;
  if (reason != nullptr) {
    *reason = file_.failureReason();
    if (reason->empty()) *reason = "Write error";
  }
  file_.discard();
  return false;
}

std::string ReportOutput::shownPath() const { return path_ == "-" ? "standard output" : shownName(path_); }

}  // namespace quorrin
