#pragma once
// The text of a data: URI: its head from the file's name, and its body
// encoded in place from input brought in pieces.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "encoding/mime_types.h"

namespace quorrin {

/// How a URI's body spells the bytes.
enum class UriEncoding : unsigned char {
  Base64,      ///< ";base64," and four characters per three bytes
  PercentHex,  ///< "," and "%XY" per byte
};

/// Input bytes per piece of a URI's text, a whole number of 3-byte groups:
/// its text fills one write of the page and stays in cache between the read
/// and the write.
constexpr std::size_t URI_PIECE = 3 << 17;

/// Length of the Base64 text of `length` bytes; the same for percent-hex.
inline std::size_t base64Length(std::size_t length) { return (length + 2) / 3 * 4; }
inline std::size_t percentHexLength(std::size_t length) { return length * 3; }
/// Either of them, as `encoding` chooses.
inline std::size_t uriTextLength(std::size_t length, UriEncoding encoding) {
  return encoding == UriEncoding::PercentHex ? percentHexLength(length) : base64Length(length);
}

/// Puts `count` input bytes at `into`: those from `offset` on; `last` marks
/// the final piece. False when they cannot be had.
using InputFill = std::function<bool(char* into, std::size_t offset, std::size_t count, bool last)>;

/// Encodes `length` input bytes in place: `text` holds uriTextLength(length)
/// bytes, and `fill` brings the input, in order and in pieces, into the back
/// of it, where each piece is encoded while still in cache. Spares a second
/// buffer the size of the input. False when `fill` failed; the text is then
/// incomplete.
bool encodeInPlace(char* text, std::size_t length, UriEncoding encoding, const InputFill& fill);

/// The URI's head for `name`: its MIME prefix and the separator
/// ("data:image/png;base64,").
std::string uriHead(std::string_view name, UriEncoding encoding, MimeTypes mime);
/// The MIME prefix for `name` ("data:image/png", "data:text/html", ...),
/// from the part after its last "/".
std::string mimePrefix(std::string_view name, MimeTypes rule = MimeTypes::Classic);
/// The MIME type alone ("image/png", "text/html", ...).
std::string mimeTypeOf(std::string_view name, MimeTypes rule = MimeTypes::Classic);

}  // namespace quorrin
