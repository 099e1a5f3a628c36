#pragma once
// The two rules that give a file's MIME type from its name.

#include <string_view>

namespace quorrin {

enum class MimeTypes {
  Classic,   ///< "image/" or "audio/" and the extension for the few it knows, "text/html" for the rest
  Standard,  ///< the registered type of the extension from a built-in table, "application/octet-stream" for the rest
};

/// The registered MIME type of `name`'s extension (the text after its last
/// "."), matched without regard to ASCII case; "application/octet-stream"
/// when the table does not know it.
std::string_view standardMimeType(std::string_view name);

}  // namespace quorrin
