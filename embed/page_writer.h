#pragma once
// Writes the HTML page: head, one filled line per encoded file, foot.

#include <cstdint>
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

/// Creates `outputPath`, encodes each of `names` in order, reports each on the
/// console ("Processed " / "Unable to process " and the name) and writes the
/// page in the form and encoding that `flags` select. In the JavaScript form a
/// variable name already used in the page gets the smallest suffix from 2 up
/// that makes it new, so every file stays reachable. When the page fails,
/// `failureReason` (if given) receives the system's words for why.
PageStatus writePage(const std::string& outputPath, const std::vector<std::string>& names,
                     std::int32_t flags, std::string* failureReason = nullptr);

}  // namespace quorrin
