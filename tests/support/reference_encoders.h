#pragma once
// Plain references for the encoders' tests and fuzz targets, written from
// the definitions and sharing nothing with the tables of the encoder: the one
// Base64 and percent-hex encoder and decoder that every test uses.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorrin::testing {

inline std::string referenceBase64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += digits[(v >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

inline std::string referenceHex(const std::string& bytes) {
  std::string out;
  char escape[4];
  for (const char c : bytes) {
    std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
    out += escape;
  }
  return out;
}

/// Strict Base64 decoding into `out`: whole groups of four, "=" only as the
/// final fill, and zero bits under the fill, so that every text has exactly
/// one input. False on anything else.
inline bool referenceDecodeBase64(std::string_view text, std::string& out) {
  static const std::array<std::int8_t, 256> values = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int v = 0; v < 64; ++v) table[static_cast<unsigned char>(digits[v])] = static_cast<std::int8_t>(v);
    return table;
  }();
  out.clear();
  if (text.size() % 4 != 0) return false;
  std::size_t fill = 0;
  if (!text.empty() && text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(text.size() / 4 * 3);
  char* to = out.data();
  const std::size_t digits = text.size() - fill;
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int v = values[static_cast<unsigned char>(text[i])];
    if (v < 0) return false;
    group = group << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *to++ = static_cast<char>(group >> bits & 0xFF);
    }
  }
  // What is left over sits under the fill and must be zero.
  if ((group & ((1u << bits) - 1)) != 0) return false;
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

/// Strict percent-hex decoding: "%XY" per byte, upper-case digits only.
inline bool referenceDecodePercentHex(std::string_view text, std::string& out) {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not what the encoder promises
  };
  out.clear();
  if (text.size() % 3 != 0) return false;
  out.reserve(text.size() / 3);
  for (std::size_t at = 0; at < text.size(); at += 3) {
    const int high = digit(text[at + 1]);
    const int low = digit(text[at + 2]);
    if (text[at] != '%' || high < 0 || low < 0) return false;
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

}  // namespace quorrin::testing
