// The encoders and naming rules on bytes in memory: no file involved, so
// these run on every platform.

#include "encoding/data_uri.h"
#include "encoding/encode_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reference_encoders.h"

namespace quorrin {
namespace {

using testing::referenceBase64;
using testing::referenceHex;

// Runs an encoder into a buffer with guard bytes on both sides.
template <typename Encoder>
std::string encodeGuarded(Encoder encoder, const std::string& bytes, std::size_t length) {
  std::vector<char> out(length + 32, '\x7f');
  encoder(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data() + 16);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(out[i], '\x7f') << "wrote before the text, length " << bytes.size();
    EXPECT_EQ(out[16 + length + i], '\x7f') << "wrote past the text, length " << bytes.size();
  }
  return std::string(out.data() + 16, length);
}

TEST(DataUriEncoding, Base64OfOneToFourBytes) {
  const char* expected[] = {"YQ==", "YWI=", "YWJj", "YWJjZA=="};
  for (std::size_t n = 1; n <= 4; ++n) {
    const std::string bytes = std::string("abcd").substr(0, n);
    EXPECT_EQ(encodeGuarded(encodeBase64Fast, bytes, base64Length(n)), expected[n - 1]);
  }
}

TEST(DataUriEncoding, PercentHexEscapesEveryByteInUpperCase) {
  EXPECT_EQ(encodeGuarded(encodePercentHexFast, std::string("\0\xFF" "a\x0f", 4), 12), "%00%FF%61%0F");
}

TEST(DataUriEncoding, BothEncodersAgreeWithTheDefinitions) {
  std::mt19937 random(20240601);
  std::string bytes;
  for (std::size_t n = 0; n <= 300; ++n) {
    EXPECT_EQ(encodeGuarded(encodeBase64Fast, bytes, base64Length(n)), referenceBase64(bytes)) << n;
    EXPECT_EQ(encodeGuarded(encodePercentHexFast, bytes, percentHexLength(n)), referenceHex(bytes)) << n;
    bytes.push_back(static_cast<char>(random() & 0xFF));
  }
  for (int round = 0; round < 20; ++round) {
    std::string block(1 + random() % 70'000, '\0');
    for (char& c : block) c = static_cast<char>(random() & 0xFF);
    EXPECT_EQ(encodeGuarded(encodeBase64Fast, block, base64Length(block.size())), referenceBase64(block));
    EXPECT_EQ(encodeGuarded(encodePercentHexFast, block, percentHexLength(block.size())), referenceHex(block));
  }
  // Every byte value in every position of a group.
  std::string all;
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  all.push_back('\xFF');
  EXPECT_EQ(encodeGuarded(encodeBase64Fast, all, base64Length(all.size())), referenceBase64(all));
}

TEST(DataUriEncoding, InPlaceGivesTheSameTextAsTwoBuffers) {
  // Lengths around the part set aside at the back, and some large ones.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (std::size_t n = 3060; n <= 3090; ++n) lengths.push_back(n);
  for (std::size_t n : {4095u, 4096u, 65537u, 1000003u}) lengths.push_back(n);
  std::mt19937 random(7);
  for (const bool hex : {false, true}) {
    for (const std::size_t n : lengths) {
      std::string input(n, '\0');
      for (char& c : input) c = static_cast<char>(random());
      const std::size_t textLength = hex ? percentHexLength(n) : base64Length(n);
      std::string expected(textLength, '\0');
      const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
      hex ? encodePercentHexFast(bytes, n, expected.data()) : encodeBase64Fast(bytes, n, expected.data());

      // Guard bytes on both sides catch a write outside the text.
      std::string buffer = "<<<<" + std::string(textLength, '?') + ">>>>";
      char* text = buffer.data() + 4;
      // The input arrives in pieces, as from a file; the copy at the back
      // starts out wrong so a piece left unread would show.
      std::size_t next = 0;
      bool lastSeen = false;
      const InputFill fill = [&](char* into, std::size_t offset, std::size_t count, bool last) {
        EXPECT_EQ(offset, next);
        EXPECT_EQ(into, text + textLength - n + offset);
        next += count;
        lastSeen = last;
        input.copy(into, count, offset);
        return true;
      };
      std::fill(text + textLength - n, text + textLength, '\x55');
      ASSERT_TRUE(encodeInPlace(text, n, hex ? UriEncoding::PercentHex : UriEncoding::Base64, fill));
      EXPECT_EQ(next, n);
      EXPECT_TRUE(lastSeen || n == 0);
      ASSERT_EQ(buffer.substr(4, textLength), expected) << (hex ? "hex " : "base64 ") << n;
      ASSERT_EQ(buffer.substr(0, 4), "<<<<");
      ASSERT_EQ(buffer.substr(4 + textLength), ">>>>");
    }
  }
}

TEST(DataUriEncoding, MimePrefixFromTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"My Photo.PNG", "data:image/png"}, {"Photo.JPEG", "data:image/jpeg"},
      {"pic.jpe", "data:image/jpe"},      {"a.pn", "data:image/pn"},
      {"x.mp", "data:image/mp"},          {"clip.mp4", "data:audio/mp4"},
      {"song.OGG", "data:audio/ogg"},     {"x.4", "data:audio/4"},
      {"png", "data:image/png"},          {"README", "data:text/html"},
      {"archive.tar.gz", "data:text/html"}, {"x.", "data:text/html"},
      {"", "data:text/html"},             {"a.png.txt", "data:text/html"},
      {"x.gif*jpg", "data:image/gif*jpg"},  // a piece across two entries
      {"x.pngx", "data:text/html"},
  };
  for (const auto& [name, prefix] : cases) EXPECT_EQ(mimePrefix(name), prefix) << name;
}

// A file in a folder has the type it has in its own folder's run, whatever
// dots the folders' names hold.
TEST(DataUriEncoding, MimePrefixOfAPathIsItsFiles) {
  const struct {
    const char* path;
    MimeTypes rule;
    const char* prefix;
  } cases[] = {
      {"sub/My Photo.PNG", MimeTypes::Classic, "data:image/png"},
      {"v1.2/png", MimeTypes::Classic, "data:image/png"},   // a name without a dot is its own extension
      {"pics.png/README", MimeTypes::Classic, "data:text/html"},
      {"a/b/g", MimeTypes::Classic, "data:image/g"},
      {"pkg.svg/README", MimeTypes::Standard, "data:application/octet-stream"},
      {"v1.2/logo.svg", MimeTypes::Standard, "data:image/svg+xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(mimePrefix(c.path, c.rule), c.prefix) << c.path;
}

}  // namespace
}  // namespace quorrin
