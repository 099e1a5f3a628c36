#pragma once
// Inside the program every text is UTF-8; the Windows system calls speak
// UTF-16. Names there are any sequence of 16-bit units, not always valid
// UTF-16: a surrogate without its partner travels through UTF-8 as its own
// three-byte form (WTF-8), so that every name comes back as it was.
//
// Unit is char16_t, or wchar_t where it holds 16 bits (Windows).

#include <string>
#include <string_view>

namespace quorrin {

/// Appends the UTF-16 units of `text`, read as UTF-8 with lone surrogates in
/// their three-byte form. A byte that begins no valid sequence becomes
/// U+FFFD, one per byte.
template <class Unit>
void appendUtf16(std::string_view text, std::basic_string<Unit>& out) {
  static_assert(sizeof(Unit) == 2, "UTF-16 needs 16-bit units");
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const auto continuation = [&](std::size_t at) { return at < text.size() && (byte(at) & 0xC0) == 0x80; };
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = byte(at);
    char32_t code = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF && continuation(at + 1)) {
      code = (char32_t{lead} & 0x1F) << 6 | (byte(at + 1) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && continuation(at + 1) && continuation(at + 2) &&
               (lead != 0xE0 || byte(at + 1) >= 0xA0)) {
      // ED A0..BF is a surrogate: invalid UTF-8, but the WTF-8 form of a lone one.
      code = (char32_t{lead} & 0x0F) << 12 | (char32_t{byte(at + 1)} & 0x3F) << 6 | (byte(at + 2) & 0x3F);
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(at + 1) && continuation(at + 2) &&
               continuation(at + 3) && (lead != 0xF0 || byte(at + 1) >= 0x90) &&
               (lead != 0xF4 || byte(at + 1) < 0x90)) {
      code = (char32_t{lead} & 0x07) << 18 | (char32_t{byte(at + 1)} & 0x3F) << 12 |
             (char32_t{byte(at + 2)} & 0x3F) << 6 | (byte(at + 3) & 0x3F);
      length = 4;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<Unit>(0xD800 + (code >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<Unit>(code));
    }
    at += length;
  }
}

/// Appends `units` as UTF-8: a surrogate pair as its character, a lone
/// surrogate in its three-byte form.
template <class Unit>
void appendUtf8(std::basic_string_view<Unit> units, std::string& out) {
  static_assert(sizeof(Unit) == 2, "UTF-16 needs 16-bit units");
  for (std::size_t at = 0; at < units.size(); ++at) {
    char32_t code = static_cast<char16_t>(units[at]);
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < units.size()) {
      const char32_t low = static_cast<char16_t>(units[at + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++at;
      }
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
}

}  // namespace quorrin
