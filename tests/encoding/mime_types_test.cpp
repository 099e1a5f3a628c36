#include "encoding/mime_types.h"

#include <gtest/gtest.h>

#include <string>

#include "encoding/data_uri.h"

namespace quorrin {
namespace {

TEST(MimeTypes, StandardTableIgnoresCaseAndFallsBackToOctetStream) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"logo.svg", "image/svg+xml"},    {"Photo.WEBP", "image/webp"},   {"a.avif", "image/avif"},
      {"favicon.ico", "image/x-icon"},  {"x.jpg", "image/jpeg"},       {"x.JPEG", "image/jpeg"},
      {"x.Jpe", "image/jpeg"},          {"x.jfif", "image/jpeg"},      {"song.mp3", "audio/mpeg"},
      {"clip.mp4", "video/mp4"},        {"f.woff2", "font/woff2"},     {"doc.pdf", "application/pdf"},
      {"notes.txt", "text/plain"},      {"a.tar.gz", "application/gzip"},
      // The last dot decides; no extension, an empty one or an unknown one
      // is plain bytes.
      {"archive.svg.bin", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {"x.sv", "application/octet-stream"},
      {"x.svgz", "application/octet-stream"},
      {".svg", "image/svg+xml"},
      {"x.\xC3\xA9", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(standardMimeType(c.name), c.type) << c.name;
    EXPECT_EQ(mimePrefix(c.name, MimeTypes::Standard), std::string("data:") + c.type) << c.name;
  }
}

TEST(MimeTypes, ClassicRuleStaysTheDefault) {
  // The rule that every page had before the table: only the names it knew
  // get an image or audio type, mp4 as audio, the rest text/html.
  EXPECT_EQ(mimePrefix("logo.svg"), "data:text/html");
  EXPECT_EQ(mimePrefix("clip.MP4"), "data:audio/mp4");
  EXPECT_EQ(mimePrefix("x.jpg", MimeTypes::Classic), "data:image/jpg");
  EXPECT_EQ(mimeTypeOf("x.webp", MimeTypes::Standard), "image/webp");
}

}  // namespace
}  // namespace quorrin
