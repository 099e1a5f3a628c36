/*
 * Writes small and large files into a temporary directory, streams each through the encoder and
 * compares the data URI with literals or with separately written reference encoders. The result of
 * streamUri tells the stages apart. A refused file is not opened and has a reason, while a file
 * stopped by its sink is opened but not written and has none. The tests also follow the variable
 * name made from the file name, the announced length and the progress reports.
 */
#include "page/file_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reference_encoders.h"
#include "support/streamed_uri.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::streamUri;
using testing::writeFileBytes;
using testing::referenceBase64;
using testing::referenceHex;

// Encoding works on files of the current directory, a fresh one per test.
class EncodeFile : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes its files outside
  // the temporary directory.
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  ScopedTempDir dir;
};

TEST_F(EncodeFile, ThreeBytesAbcInBothEncodings) {
  ASSERT_TRUE(writeFileBytes("abc.txt", "abc"));
  ASSERT_TRUE(writeFileBytes("My Photo.PNG", "abc"));
  struct Case {
    const char* name;
    UriEncoding hexMode;
    const char* variable;
    const char* uri;
  };
  // The variable is "jsFile" plus the name without blank and dot, first letter upper case and the
  // rest lower: "My Photo.PNG" gives "Myphotopng". The type ignores the case of the extension, and
  // .txt is embedded as text/html.
  const Case cases[] = {
      {"abc.txt", UriEncoding::Base64, "jsFileAbctxt", "data:text/html;base64,YWJj"},
      {"abc.txt", UriEncoding::PercentHex, "jsFileAbctxt", "data:text/html,%61%62%63"},
      {"My Photo.PNG", UriEncoding::Base64, "jsFileMyphotopng", "data:image/png;base64,YWJj"},
      {"My Photo.PNG", UriEncoding::PercentHex, "jsFileMyphotopng", "data:image/png,%61%62%63"},
  };
  for (const Case& c : cases) {
    const testing::StreamedUri got = streamUri(c.name, c.hexMode);
    ASSERT_TRUE(got.written) << c.name << ": " << got.reason;
    EXPECT_EQ(got.variable, c.variable);
    EXPECT_EQ(got.uri, c.uri);
    // The length given must equal what was really streamed, in both encodings.
    EXPECT_EQ(got.uriLength, got.uri.size()) << c.name;
    EXPECT_EQ(got.progress, std::vector<std::size_t>{3}) << c.name;
  }
}

// Sizes on both sides of a piece (384 KiB of input) and of four pieces.
TEST_F(EncodeFile, EmbedsEveryByteAroundThePieceSizes) {
  constexpr std::size_t PIECE = URI_PIECE;
  // The fixed seed yields the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(4 * PIECE + 2, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  // At 384 KiB a piece is a multiple of three, so Base64 needs padding only at the end of the
  // file. The last three lengths leave 0, 1 and 2 bytes over, which covers no padding, "==" and
  // "=".
  for (const std::size_t length : {std::size_t{1}, std::size_t{2}, PIECE - 1, PIECE, PIECE + 1, 4 * PIECE - 1,
                                   4 * PIECE, 4 * PIECE + 1, 4 * PIECE + 2}) {
    const std::string input = bytes.substr(0, length);
    ASSERT_TRUE(writeFileBytes("in.bin", input));
    for (const UriEncoding hexMode : {UriEncoding::Base64, UriEncoding::PercentHex}) {
      const testing::StreamedUri got = streamUri("in.bin", hexMode);
      ASSERT_TRUE(got.written) << length << ": " << got.reason;
      const std::string expected =
          hexMode == UriEncoding::Base64 ? "data:text/html;base64," + referenceBase64(input) : "data:text/html," + referenceHex(input);
      // Compared as a plain truth value because the URIs run to millions of characters, which
      // EXPECT_EQ would print on failure.
      EXPECT_TRUE(got.uri == expected) << length << " bytes, hex " << (hexMode == UriEncoding::PercentHex);
      EXPECT_EQ(got.uriLength, expected.size()) << length;
      // One report per piece, ending with the whole file.
      ASSERT_EQ(got.progress.size(), (length + PIECE - 1) / PIECE) << length;
      // All reports but the last stand at whole pieces: PIECE + 1 bytes give two, PIECE and then
      // PIECE + 1. The count asserted above also ensures that back() has an element to return.
      for (std::size_t i = 0; i + 1 < got.progress.size(); ++i) EXPECT_EQ(got.progress[i], (i + 1) * PIECE);
      EXPECT_EQ(got.progress.back(), length);
    }
  }
}

// The program's own refusals, worded as the system words its own; what the
// system refused is in the system's words (exact ones in the POSIX test).
TEST_F(EncodeFile, RefusedFilesSayWhy) {
  ASSERT_TRUE(writeFileBytes("empty.png", ""));
  ASSERT_TRUE(writeFileBytes("locked.png", "abc"));
  ASSERT_TRUE(testing::makeReadOnly("locked.png"));
  // The helper returns the name the file really got, which the cases must use; an empty one means
  // it could not be made.
  const std::string hidden = testing::makeHiddenFile("", "hidden.png", "abc");
  ASSERT_FALSE(hidden.empty());
  ASSERT_TRUE(testing::makeDirectory("folder.png"));
  // A null reason marks a refusal worded by the system. The words differ between platforms, so
  // only their presence is checked.
  const std::pair<std::string, const char*> cases[] = {
      {"empty.png", "Empty file"},
      {"locked.png", "Not an ordinary file"},
      {hidden, "Not an ordinary file"},
      {"folder.png", nullptr},
      {"absent.png", nullptr},
  };
  for (const auto& [name, reason] : cases) {
    for (const UriEncoding hexMode : {UriEncoding::Base64, UriEncoding::PercentHex}) {
      const testing::StreamedUri got = streamUri(name, hexMode);
      EXPECT_FALSE(got.opened) << name;
      if (reason != nullptr) EXPECT_EQ(got.reason, reason) << name;
      else EXPECT_FALSE(got.reason.empty()) << name;
    }
  }
  // A refusal leaves nothing behind for the next file.
  ASSERT_TRUE(writeFileBytes("good.png", "abc"));
  EXPECT_EQ(streamUri("good.png", UriEncoding::Base64).uri, "data:image/png;base64,YWJj");
}

// A sink that refuses stops the file, and the file is not to blame.
TEST_F(EncodeFile, ARefusingSinkStopsItAndIsNoInputFailure) {
  const std::string input(5 * URI_PIECE, 'q');  // five pieces
  ASSERT_TRUE(writeFileBytes("big.bin", input));
  ASSERT_TRUE(writeFileBytes("small.bin", "abc"));
  // The number is the call at which the sink says no. Refusing the fifth of five pieces shows that
  // even the last one must be accepted for the file to count as written.
  const std::pair<const char*, int> cases[] = {{"big.bin", 1}, {"big.bin", 2}, {"big.bin", 5}, {"small.bin", 1}};
  for (const auto& [name, refuseAt] : cases) {
    int pieces = 0;
    // With at = 2 the first call compares 1 < 2 and accepts, the second 2 < 2 and refuses. The
    // copy named at is there because C++17 lambdas cannot capture a structured binding.
    const testing::StreamedUri got =
        streamUri(name, UriEncoding::Base64, [&, at = refuseAt](std::string_view) { return ++pieces < at; });
    ASSERT_TRUE(got.opened) << name;
    EXPECT_FALSE(got.written) << name;
    // An equal count shows that the sink is not called again once it has refused.
    EXPECT_EQ(pieces, refuseAt) << name;
    EXPECT_TRUE(got.reason.empty()) << name;
  }
  EXPECT_EQ(streamUri("small.bin", UriEncoding::Base64).uri, "data:text/html;base64,YWJj");
}

TEST_F(EncodeFile, NamesInAnyScriptAreReadByTheirBytes) {
  // Bytes outside ASCII drop out of the variable, and the first letter kept becomes the capital:
  // the first name leaves "t" and "PNG", hence "Tpng". The last two names have no usable extension
  // and fall back to text/html.
  const std::string names[] = {"\xC3\xA9t\xC3\xA9.PNG", "\xCE\xB1\xCE\xB2\xCE\xB3.ogg",
                               "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xF0\x9F\x98\x80.gif", "dot.", "space "};
  const char* uris[] = {"data:image/png;base64,YWJj", "data:audio/ogg;base64,YWJj", "data:text/html;base64,YWJj",
                        "data:image/gif;base64,YWJj", "data:text/html;base64,YWJj", "data:text/html;base64,YWJj"};
  const char* variables[] = {"jsFileTpng", "jsFileOgg", "jsFileTxt", "jsFileGif", "jsFileDot", "jsFileSpace"};
  // The three arrays are matched by index, so a new name needs its URI and variable at the same
  // place.
  for (std::size_t i = 0; i < std::size(names); ++i) {
    ASSERT_TRUE(writeFileBytes(names[i], "abc")) << names[i];
    const testing::StreamedUri got = streamUri(names[i], UriEncoding::Base64);
    EXPECT_EQ(got.variable, variables[i]);
    EXPECT_EQ(got.uri, uris[i]);
  }
}

}  // namespace
}  // namespace quorrin
