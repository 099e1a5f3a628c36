#pragma once
// Writes the page: its head, one line per file in the page's form, its foot.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoding/data_uri.h"
#include "encoding/mime_types.h"
#include "files/name_list.h"
#include "page/page_forms.h"
#include "page/page_plan.h"

namespace quorrin {

/// How writing the page ended.
enum class PageStatus {
  Written,
  CannotCreate,  ///< the output could not be created; nothing was encoded
  WriteFailed,   ///< a write failed midway; the incomplete page was removed
};

/// What the page looks like, and what it may use to be written.
struct PageOptions {
  PageForm form = PageForm::Images;
  UriEncoding encoding = UriEncoding::Base64;
  MimeTypes mime = MimeTypes::Classic;  ///< how each URI's type is found
  bool standardOutput = false;          ///< the page goes to standard output, not to a file
  PagePlan plan;                        ///< the threads it may start; by default none
  std::string title;                    ///< the page's title, in its form's title slot; empty for none
  std::uint64_t longestUri = 0;         ///< a file whose URI would be longer is not processed; 0: any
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
/// `report` and writes the page in the form and encoding of `options`. Where
/// the form keeps its variables unique, a variable name already used in the
/// page gets the smallest suffix from 2 up that makes it new, so every file
/// stays reachable. A page that can be cut back (a regular file) loses the
/// line of a file that fails midway; elsewhere (a device, a pipe) each line
/// is held back up to a bound and streamed past it, and a file failing after
/// its line began to go out fails the page, which can no longer be whole.
/// When the page fails, `failureReason` (if given) receives the system's
/// words for why. `progress`, when set, follows each file's pieces.
PageStatus writePage(const std::string& outputPath, const NameList& names,
                     const PageOptions& options, const FileReport& report, std::string* failureReason = nullptr,
                     const FileProgress& progress = nullptr);

}  // namespace quorrin
