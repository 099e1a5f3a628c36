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
    // Building the Json value checks nothing; dump() in its default strict mode throws type_error
    // on invalid UTF-8, so serialising is the test.
    static_cast<void>(Json(text).dump());
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

std::string base64Of(const std::string& bytes) {
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8, and
  // no bytes give 0.
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  encodeBase64Fast(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data());
  return text;
}

// Puts `text` under `key`, and its exact bytes beside it when the text is
// not valid UTF-8 (JSON strings can hold only Unicode).
void putText(Json& object, const std::string& key, const std::string& text) {
  object[key] = text;
  // A name holding a stray 0xFF byte yields both "name" and "nameBase64".
  if (!isValidUtf8(text)) object[key + "Base64"] = base64Of(text);
}

// Holds the files' place in the report around them; found by its key.
constexpr const char* FILES_MARK = "files";
// The text gathered before each write of a report.
constexpr std::size_t REPORT_BATCH = 1 << 16;

}  // namespace

bool writeRunReport(const RunSummary& summary, const ReportWrite& write) {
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

  // The files are the bulk of a report of many: each goes out as its own
  // text, in the place the whole object's dump would put it, rather than
  // as one tree of them all (a kilobyte a file).
  std::uint64_t processed = 0;
  std::uint64_t inputBytes = 0;
  std::uint64_t uriBytes = 0;
  for (const auto* list : {&summary.files, &summary.notReached}) {
    for (const FileOutcome& outcome : *list) {
      processed += outcome.processed ? 1 : 0;
      inputBytes += outcome.inputBytes;
      uriBytes += outcome.uriBytes;
    }
  }
  report["files"] = FILES_MARK;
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
  const std::string whole = report.dump(2, ' ', false, Json::error_handler_t::replace);
  // Top-level keys are unique, so the mark at this depth is the files' place.
  const std::string key = "\n  \"files\": ";
  const std::string place = key + "\"" + FILES_MARK + "\"";
  const std::size_t at = whole.find(place);
  const std::size_t valueAt = at + key.size();

  std::string text;
  const auto put = [&](std::string_view piece) {
    text += piece;
    if (text.size() < REPORT_BATCH) return true;
    const bool written = write(text);
    text.clear();
    return written;
  };
  bool ok = put(std::string_view(whole).substr(0, valueAt));
  const std::size_t count = summary.files.size() + summary.notReached.size();
  ok = ok && put(count == 0 ? "[]" : "[\n");
  std::size_t written = 0;
  const auto add = [&](const FileOutcome& outcome, const char* status) {
    Json file = Json::object();
    putText(file, "name", outcome.name);
    file["status"] = status;
    file["size"] = outcome.inputBytes;
    file["uriSize"] = outcome.uriBytes;
    file["mimeType"] = outcome.mimeType;
    if (outcome.processed) {
      file["variable"] = outcome.variable;
    } else if (!outcome.reason.empty()) {
      putText(file, "reason", outcome.reason);
    }
    std::string item = file.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string indented = "    ";
    indented.reserve(item.size() + 64);
    for (const char c : item) {
      indented += c;
      if (c == '\n') indented += "    ";
    }
    if (++written < count) indented += ",\n";
    return put(indented);
  };
  for (const FileOutcome& outcome : summary.files) ok = ok && add(outcome, outcome.processed ? "processed" : "failed");
  for (const FileOutcome& outcome : summary.notReached) ok = ok && add(outcome, "notReached");
  if (count != 0) ok = ok && put("\n  ]");
  ok = ok && put(std::string_view(whole).substr(at + place.size())) && put("\n");
  return ok && (text.empty() || write(text));
}

std::string runReportText(const RunSummary& summary) {
  std::string text;
  writeRunReport(summary, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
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
  // After every console line so far, which may go to the same stream.
  flushConsole();
  if ((path_ != "-" || file_.openStandardOutput()) &&
      writeRunReport(summary, [&](std::string_view text) { return file_.write(text); }) && file_.close())
    return true;
  if (reason != nullptr) {
    *reason = file_.failureReason();
    if (reason->empty()) *reason = "Write error";
  }
  file_.discard();
  return false;
}

std::string ReportOutput::shownPath() const { return path_ == "-" ? "standard output" : shownName(path_); }

}  // namespace quorrin
