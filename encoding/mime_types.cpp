/*
 * Maps a file name to a MIME type by looking up the text after its last dot in a table built into
 * the program. The extension is lower-cased and found by binary search, so the table must stay in
 * ascending order, which a check at compile time enforces. A name without a dot and an extension
 * without an entry both end as "application/octet-stream".
 */
#include "encoding/mime_types.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/ascii_case.h"

namespace quorrin {
namespace {

struct Extension {
  // The key is compared after lower-casing, so an entry with a capital letter would never match,
  // and the order check would not notice it.
  std::string_view extension;  // lower case
  std::string_view type;
};

// Sorted by extension, so a binary search finds it; the same on every
// machine, whatever the system's own tables say.
constexpr std::array<Extension, 72> TYPES{{
    {"3g2", "video/3gpp2"},
    {"3gp", "video/3gpp"},
    {"aac", "audio/aac"},
    {"apng", "image/apng"},
    {"avi", "video/x-msvideo"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"cur", "image/x-icon"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eot", "application/vnd.ms-fontobject"},
    {"epub", "application/epub+zip"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jfif", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"jxl", "image/jxl"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/mp4"},
    {"md", "text/markdown"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mjs", "text/javascript"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"opus", "audio/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"pjp", "image/jpeg"},
    {"pjpeg", "image/jpeg"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
}};

constexpr bool sortedByExtension() {
  for (std::size_t i = 1; i < TYPES.size(); ++i) {
    // Strictly less, so a repeated extension fails as well as a misplaced one. A prefix sorts
    // first: "jpe", "jpeg", "jpg".
    if (!(TYPES[i - 1].extension < TYPES[i].extension)) return false;
  }
  return true;
}
// Removing a row without lowering the array's size also fails here: the empty entry left at the
// end sorts before "zip".
static_assert(sortedByExtension(), "the table is searched by halves");

}  // namespace

std::string_view standardMimeType(std::string_view name) {
  // The last dot decides: "a.tar.gz" is looked up as "gz", and ".png" as "png".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = toLowerAscii(name.substr(dot + 1));
  const auto found = std::lower_bound(TYPES.begin(), TYPES.end(), extension,
                                      [](const Extension& entry, const std::string& key) { return entry.extension < key; });
  // The search gives the first entry not below the key, which need not be equal: "jpf" lands on
  // "jpg", "zst" on the end, and the empty extension of "name." on "3g2".
  if (found == TYPES.end() || found->extension != extension) return "application/octet-stream";
  // The view refers to a string literal in the table, so it stays valid after the local key is
  // gone.
  return found->type;
}

}  // namespace quorrin
