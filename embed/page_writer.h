#pragma once
// Writes the HTML page: head, one filled line per encoded file, foot.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "embed/data_uri.h"

namespace quorrin {

/// The three fixed texts of one page form, lines joined by CR LF, each
/// without its final line end.
struct PageForm {
  std::string_view head;
  std::string_view lineTemplate;
  std::string_view foot;
};

/// The image form, or the JavaScript form when `javaScript`.
const PageForm& pageForm(bool javaScript);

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
  bool javaScript = false;  ///< one variable per file instead of one image per file
  bool hex = false;         ///< percent-hex instead of Base64
};

/// Told the outcome of each file in list order, before the next file is
/// read: true when its line is in the page.
using FileReport = std::function<void(const std::string& name, bool processed)>;

/// Creates `outputPath`, encodes each of `names` in order, reports each to
/// `report` and writes the page in the form and encoding of `options`. In
/// the JavaScript form a variable name already used in the page gets the
/// smallest suffix from 2 up that makes it new, so every file stays
/// reachable. When the page fails, `failureReason` (if given) receives the
/// system's words for why.
PageStatus writePage(const std::string& outputPath, const std::vector<std::string>& names,
                     const PageOptions& options, const FileReport& report,
                     std::string* failureReason = nullptr);

}  // namespace quorrin
