#include "page/text_escapes.h"

#include <cstddef>

#include "text/utf8.h"

namespace quorrin {

namespace {

constexpr std::string_view REPLACEMENT_BYTES = "\xEF\xBF\xBD";

// What no reader should meet as it is: controls, and the characters that
// end a line or turn the direction of what follows.
bool actsOnTheText(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

void appendHex(char32_t code, std::size_t width, std::string& out) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), DIGITS[code & 0xF]);
    code >>= 4;
  } while (code != 0 || digits.size() < width);
  out += digits;
}

// Calls `each(code, bytes)` for every character of `text`, ill-formed parts
// as U+FFFD with their replacement's bytes.
template <class Each>
void forEachCharacter(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = utf8CharacterAt(text, at);
    each(c.code, c.valid ? text.substr(at, c.length) : REPLACEMENT_BYTES);
    at += c.length;
  }
}

// A CSS hex escape; the space ends it, so that no digit after it joins it.
void appendCssHex(char32_t code, std::string& out) {
  out.push_back('\\');
  appendHex(code, 1, out);
  out.push_back(' ');
}

}  // namespace

std::string readableUtf8(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  forEachCharacter(name, [&out](char32_t, std::string_view bytes) { out += bytes; });
  return out;
}

void escapeJson(std::string_view text, std::string& out) {
  forEachCharacter(text, [&out](char32_t code, std::string_view bytes) {
    switch (code) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      case '<':
      case '>':
      case '&': break;
      default:
        if (!actsOnTheText(code)) {
          out += bytes;
          return;
        }
    }
    out += "\\u";
    appendHex(code, 4, out);
  });
}

void escapeCssString(std::string_view text, std::string& out) {
  forEachCharacter(text, [&out](char32_t code, std::string_view bytes) {
    if (code == 0) {
      out += REPLACEMENT_BYTES;  // what a CSS reader makes of it anyway
    } else if (code == '"' || code == '\\') {
      out.push_back('\\');
      out += bytes;
    } else if (code == '<' || code == '>' || actsOnTheText(code)) {
      appendCssHex(code, out);
    } else {
      out += bytes;
    }
  });
}

void escapeCssIdentifier(std::string_view text, std::string& out) {
  std::size_t index = 0;
  bool leadingDash = false;
  forEachCharacter(text, [&](char32_t code, std::string_view bytes) {
    const bool digit = code >= '0' && code <= '9';
    if (code == 0) {
      out += REPLACEMENT_BYTES;
    } else if (actsOnTheText(code) || (digit && (index == 0 || (index == 1 && leadingDash)))) {
      appendCssHex(code, out);
    } else if (code == '-' && index == 0 && text.size() == 1) {
      out += "\\-";
    } else if (code >= 0x80 || digit || code == '-' || code == '_' || (code >= 'a' && code <= 'z') ||
               (code >= 'A' && code <= 'Z')) {
      out += bytes;
    } else {
      out.push_back('\\');
      out += bytes;
    }
    leadingDash = index == 0 && code == '-';
    ++index;
  });
}

}  // namespace quorrin
