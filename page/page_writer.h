#pragma once
// Writes the HTML page: head, one filled line per encoded file, foot.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "page/data_uri.h"

namespace quorrin {

/// What the page holds per file.
enum class PageForm {
  Images,      ///< one image per file
  JavaScript,  ///< one variable per file, in a script block
};

/// The three fixed texts of one page form, lines joined by CR LF, each
/// without its final line end.
struct PageTexts {
  std::string_view head;
  std::string_view lineTemplate;
  std::string_view foot;
};

/// The fixed texts of `form`.
const PageTexts& pageTexts(PageForm form);

/// The template with its first "%" replaced by the variable name and every
/// later one by the URI; no line end.
std::string fillTemplate(std::string_view lineTemplate, const EmbeddedFile& file);

/// How writing the page ended.
enum class PageStatus {
  Written,
  CannotCreate,  ///< the output could not be created; nothing was encoded
  WriteFailed,   ///< a write failed midway; the incomplete page was removed
};

/// What the page looks like.
struct PageOptions {
  PageForm form = PageForm::Images;
  bool hex = false;                     ///< percent-hex instead of Base64
  MimeTypes mime = MimeTypes::Classic;  ///< how each URI's type is found
  bool standardOutput = false;          ///< the page goes to standard output, not to a file
  /// Processors to read, encode and write on: 0 for those this process may
  /// use; 1 does everything on the calling thread, more has threads read and
  /// encode ahead of the writes.
  unsigned processors = 0;
};

/// What became of one listed file.
struct FileOutcome {
  std::string name;              ///< as the listing spelled it
  bool processed = false;        ///< its line is in the page
  std::uint64_t inputBytes = 0;  ///< the file's length; 0 when it could not be opened
  std::uint64_t uriBytes = 0;    ///< length of its data: URI; 0 when not processed
  std::string mimeType;          ///< "image/png", "text/html", ... (from the name, processed or not)
  std::string variable;          ///< the variable name as written in the page, suffix included; empty when not processed
  std::string reason;            ///< when not processed: the system's words for why ("Permission denied")
};

/// Told the outcome of each file in list order, once its line is in the
/// page or left out, before the next file is read.
using FileReport = std::function<void(const FileOutcome& outcome)>;

/// Told on the writing thread as the pieces of the file being written go to
/// the page: its listed name, the input bytes done so far and its length.
/// Small files get one call; a file that fails midway gets no final one.
using FileProgress = std::function<void(const std::string& name, std::uint64_t done, std::uint64_t total)>;

/// Creates `outputPath`, encodes each of `names` in order, reports each to
/// `report` and writes the page in the form and encoding of `options`. In
/// the JavaScript form a variable name already used in the page gets the
/// smallest suffix from 2 up that makes it new, so every file stays
/// reachable. A page that can be cut back (a regular file) loses the line of
/// a file that fails midway; elsewhere (a device, a pipe) each line is held
/// back up to a bound and streamed past it, and a file failing after its
/// line began to go out fails the page, which can no longer be whole. When
/// the page fails, `failureReason` (if given) receives the system's words
/// for why. `progress`, when set, follows each file's pieces.
PageStatus writePage(const std::string& outputPath, const std::vector<std::string>& names,
                     const PageOptions& options, const FileReport& report,
                     std::string* failureReason = nullptr, const FileProgress& progress = nullptr);

}  // namespace quorrin
