#include "embed/data_uri.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::writeFileBytes;

// Plain references, written from the definitions and sharing nothing with
// the tables of the encoder.
std::string referenceBase64(const std::string& bytes) {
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

std::string referenceHex(const std::string& bytes) {
  std::string out;
  char escape[4];
  for (const char c : bytes) {
    std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
    out += escape;
  }
  return out;
}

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
    EXPECT_EQ(encodeGuarded(encodeBase64, bytes, base64Length(n)), expected[n - 1]);
  }
}

TEST(DataUriEncoding, PercentHexEscapesEveryByteInUpperCase) {
  EXPECT_EQ(encodeGuarded(encodePercentHex, std::string("\0\xFF" "a\x0f", 4), 12), "%00%FF%61%0F");
}

TEST(DataUriEncoding, BothEncodersAgreeWithTheDefinitions) {
  std::mt19937 random(20240601);
  std::string bytes;
  for (std::size_t n = 0; n <= 300; ++n) {
    EXPECT_EQ(encodeGuarded(encodeBase64, bytes, base64Length(n)), referenceBase64(bytes)) << n;
    EXPECT_EQ(encodeGuarded(encodePercentHex, bytes, percentHexLength(n)), referenceHex(bytes)) << n;
    bytes.push_back(static_cast<char>(random() & 0xFF));
  }
  for (int round = 0; round < 20; ++round) {
    std::string block(1 + random() % 70'000, '\0');
    for (char& c : block) c = static_cast<char>(random() & 0xFF);
    EXPECT_EQ(encodeGuarded(encodeBase64, block, base64Length(block.size())), referenceBase64(block));
    EXPECT_EQ(encodeGuarded(encodePercentHex, block, percentHexLength(block.size())), referenceHex(block));
  }
  // Every byte value in every position of a group.
  std::string all;
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  all.push_back('\xFF');
  EXPECT_EQ(encodeGuarded(encodeBase64, all, base64Length(all.size())), referenceBase64(all));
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
      hex ? encodePercentHex(bytes, n, expected.data()) : encodeBase64(bytes, n, expected.data());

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
      ASSERT_TRUE(encodeInPlace(text, n, hex ? 2 : 0, fill));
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

TEST(DataUriEncoding, VariableNameKeepsLettersAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc.txt", "jsFileAbctxt"},      {"My Photo.PNG", "jsFileMyphotopng"},
      {"_-_", "jsFile"},                {"2020-01.jpg", "jsFile202001jpg"},
      {"a.b.c", "jsFileAbc"},           {"ABC", "jsFileAbc"},
      {"\xC4pfel.png", "jsFilePfelpng"}, {"", "jsFile"},
  };
  for (const auto& [name, variable] : cases) EXPECT_EQ(variableNameFor(name), variable) << name;
}

// Encoding works on files of the current directory, a fresh one per test.
class EncodeFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  ScopedTempDir dir;
  EmbeddedFile pair;
};

TEST_F(EncodeFile, WorkedExamples) {
  ASSERT_TRUE(writeFileBytes("abc.txt", "abc"));
  ASSERT_TRUE(writeFileBytes("My Photo.PNG", "abc"));
  struct Case {
    const char* name;
    int hexMode;
    const char* variable;
    const char* uri;
  };
  const Case cases[] = {
      {"abc.txt", 0, "jsFileAbctxt", "data:text/html;base64,YWJj"},
      {"abc.txt", 2, "jsFileAbctxt", "data:text/html,%61%62%63"},
      {"My Photo.PNG", 0, "jsFileMyphotopng", "data:image/png;base64,YWJj"},
      {"My Photo.PNG", 1, "jsFileMyphotopng", "data:image/png,%61%62%63"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(encodeFile(pair, c.name, c.hexMode), 1) << c.name;
    EXPECT_EQ(pair.variableName, c.variable);
    EXPECT_EQ(pair.dataUri.view(), c.uri);
    pair.release();
    EXPECT_TRUE(pair.variableName.empty());
    EXPECT_TRUE(pair.dataUri.empty());
  }
  pair.release();  // an empty pair stays empty
  EXPECT_TRUE(pair.dataUri.empty());
}

TEST_F(EncodeFile, EmbedsEveryByteOfLargeAndBinaryFiles) {
  std::mt19937 random(7);
  std::string big(2'500'001, '\0');
  for (char& c : big) c = static_cast<char>(random() & 0xFF);
  ASSERT_TRUE(writeFileBytes("big.bin", big));
  ASSERT_TRUE(writeFileBytes("zeros", std::string(3, '\0')));

  ASSERT_EQ(encodeFile(pair, "big.bin", 0), 1);
  EXPECT_TRUE(pair.dataUri.view() == "data:text/html;base64," + referenceBase64(big));
  // Not released: a second success replaces both strings.
  ASSERT_EQ(encodeFile(pair, "zeros", 0), 1);
  EXPECT_EQ(pair.dataUri.view(), "data:text/html;base64,AAAA");
  EXPECT_EQ(pair.variableName, "jsFileZeros");
  pair.release();
  ASSERT_EQ(encodeFile(pair, "big.bin", 2), 1);
  EXPECT_TRUE(pair.dataUri.view() == "data:text/html," + referenceHex(big));
}

TEST_F(EncodeFile, FailuresLeaveThePairAsItWas) {
  ASSERT_TRUE(writeFileBytes("good.png", "abc"));
  ASSERT_TRUE(writeFileBytes("empty.png", ""));
  ASSERT_TRUE(writeFileBytes("locked.png", "abc"));
  ASSERT_EQ(::chmod("locked.png", 0444), 0);
  ASSERT_TRUE(writeFileBytes(".hidden.png", "abc"));
  ASSERT_EQ(::mkdir("folder.png", 0777), 0);
  ASSERT_EQ(::mkfifo("fifo.png", 0666), 0);
  ASSERT_EQ(::symlink("gone", "dangling.png"), 0);
  // A name holding a wildcard must be an ordinary file itself, not merely
  // match one.
  ASSERT_TRUE(writeFileBytes("a*b.png", "abc"));
  ASSERT_EQ(::chmod("a*b.png", 0444), 0);
  ASSERT_TRUE(writeFileBytes("axb.png", "abc"));

  for (const char* name : {"empty.png", "locked.png", ".hidden.png", "folder.png", "fifo.png",
                           "dangling.png", "absent.png", "a*b.png"}) {
    for (const int hexMode : {0, 2}) {
      ASSERT_EQ(encodeFile(pair, "good.png", 0), 1);
      EXPECT_EQ(encodeFile(pair, name, hexMode), 0) << name;
      EXPECT_EQ(pair.variableName, "jsFileGoodpng") << name;
      EXPECT_EQ(pair.dataUri.view(), "data:image/png;base64,YWJj") << name;
      pair.release();
      EXPECT_EQ(encodeFile(pair, name, hexMode), 0) << name;
      EXPECT_TRUE(pair.variableName.empty()) << name;
      EXPECT_TRUE(pair.dataUri.empty()) << name;
    }
  }
}

TEST_F(EncodeFile, AWildcardNameThatIsAnOrdinaryFileEncodes) {
  ASSERT_TRUE(writeFileBytes("a?b.png", "a"));
  ASSERT_EQ(encodeFile(pair, "a?b.png", 0), 1);
  EXPECT_EQ(pair.dataUri.view(), "data:image/png;base64,YQ==");
}

TEST_F(EncodeFile, RefusesAFileOfFourGibibytes) {
  const int fd = ::open("huge.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{1} << 32)) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "this file system holds no 4 GiB file";
  EXPECT_EQ(encodeFile(pair, "huge.bin", 0), 0);
  EXPECT_TRUE(pair.dataUri.empty());
}

TEST_F(EncodeFile, AFileEndingBeforeItsLengthIsNotPadded) {
  // A file under /sys claims a page of length and delivers a few bytes.
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
      static_cast<off_t>(testing::readFileBytes(path).size()) >= info.st_size)
    GTEST_SKIP() << "no writable-looking file here reports more bytes than it holds";
  EXPECT_EQ(encodeFile(pair, path, 0), 0);
  EXPECT_TRUE(pair.dataUri.empty());
}

}  // namespace
}  // namespace quorrin
