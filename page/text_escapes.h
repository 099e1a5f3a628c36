#pragma once
// Names written into the languages of the web forms: CSS identifiers and
// strings, JSON strings. A name is any bytes; each escaper writes valid
// UTF-8 whatever it is given, a byte outside a valid sequence read as U+FFFD
// as the report reads it. Characters that could make a line read otherwise
// than it parses (line ends, controls, bidirectional marks) are escaped
// wherever the language has a way to.

#include <string>
#include <string_view>

namespace quorrin {

/// `name` as valid UTF-8: each maximal ill-formed part of a sequence one
/// U+FFFD, the rest as it is.
std::string readableUtf8(std::string_view name);

/// The inside of a JSON string: " and \ escaped, controls, DEL, C1
/// controls, the line and paragraph separators and the bidirectional marks
/// as \uXXXX, and < > & as well so that the text may stand in a script
/// element of a page.
void escapeJson(std::string_view text, std::string& out);

/// The inside of a CSS string in double quotes: " and \ escaped, the rest
/// that could end the string or the style element (controls, < >) and the
/// bidirectional marks as hex escapes.
void escapeCssString(std::string_view text, std::string& out);

/// A CSS identifier that names `text` exactly: a leading digit, or a digit
/// after a leading "-", and a lone "-" escaped, ASCII letters, digits, "-",
/// "_" and non-ASCII characters as they are, every other character escaped.
/// Empty text gives nothing (no identifier names it).
void escapeCssIdentifier(std::string_view text, std::string& out);

}  // namespace quorrin
