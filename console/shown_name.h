#pragma once
// How a name read from the file system, or typed by the user, is shown on the
// console, so that no name can act on the terminal or fake a line.

#include <string>
#include <string_view>

namespace quorrin {

/// `name` with every character a terminal could act on replaced by one "?":
/// C0 controls (line end, carriage return and tab among them), DEL, C1
/// controls and the bidirectional overrides and isolates (U+202A..U+202E,
/// U+2066..U+2069), which can make a name read backwards. The name is read
/// as UTF-8 whatever the locale, so a valid sequence is one character (one
/// "?" for an encoded C1 control or bidirectional mark), and a byte outside
/// any valid sequence is one character of its own (one "?" when it is
/// 0x80..0x9F, the 8-bit form of a C1 control). Everything else stays byte
/// for byte, invalid bytes 0xA0..0xFF included.
std::string shownName(std::string_view name);
/// shownName(name) appended to `shown`, for a line built in a buffer that is
/// kept from one line to the next.
void appendShownName(std::string& shown, std::string_view name);

}  // namespace quorrin
