/*
 * Checks how encodeFile turns a file on disk into a variable name and a data URI. Each test writes
 * its inputs to a fresh directory, encodes them into the fixture's pair and compares the strings
 * with literals or, for large input, with reference encoders. The call returns 1 on success and 0
 * on failure. A success replaces what the pair held, a failure leaves it alone, and release()
 * empties it, so the order of calls on one pair matters.
 */
#include "embed/data_uri.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/reference_encoders.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScopedTempDir;
using testing::writeFileBytes;
using testing::referenceBase64;
using testing::referenceHex;

// Encoding works on files of the current directory, a fresh one per test.
class EncodeFile : public ::testing::Test {
 protected:
  // The tests use relative names, so the directory must be entered first. A fatal failure here
  // keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  ScopedTempDir dir;
  EmbeddedFile pair;
};

TEST_F(EncodeFile, ThreeBytesAbcInBothEncodings) {
  ASSERT_TRUE(writeFileBytes("abc.txt", "abc"));
  ASSERT_TRUE(writeFileBytes("My Photo.PNG", "abc"));
  struct Case {
    const char* name;
    int hexMode;
    const char* variable;
    const char* uri;
  };
  // Mode 0 gives Base64, while 1 and 2 both give percent hex, "a" becoming %61. The variable name
  // drops dots and spaces and lowers every letter after the first capital.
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
  // The length leaves two bytes after the last group of three, so the Base64 text ends in one "=".
  // The fixed seed makes each run use the same bytes.
  std::string big(2'500'001, '\0');
  for (char& c : big) c = static_cast<char>(random() & 0xFF);
  ASSERT_TRUE(writeFileBytes("big.bin", big));
  ASSERT_TRUE(writeFileBytes("zeros", std::string(3, '\0')));

  ASSERT_EQ(encodeFile(pair, "big.bin", 0), 1);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(pair.dataUri.view() == "data:text/html;base64," + referenceBase64(big));
  // Not released: a second success replaces both strings.
  ASSERT_EQ(encodeFile(pair, "zeros", 0), 1);
  // Three zero bytes give AAAA, so a zero byte does not end the input.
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
  ASSERT_TRUE(testing::makeReadOnly("locked.png"));
  const std::string hidden = testing::makeHiddenFile("", "hidden.png", "abc");
  ASSERT_FALSE(hidden.empty());
  ASSERT_TRUE(testing::makeDirectory("folder.png"));

  for (const std::string& name : {std::string("empty.png"), std::string("locked.png"), hidden,
                                  std::string("folder.png"), std::string("absent.png")}) {
    for (const int hexMode : {0, 2}) {
      // Each bad name is tried on a filled pair and then on a released one, to show that neither
      // state changes.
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

TEST_F(EncodeFile, NamesInAnyScriptAreReadByTheirBytes) {
  // The three arrays run in parallel by index. Bytes outside ASCII drop out of the variable name,
  // so a name made only of them leaves just its extension, as in jsFileOgg.
  const std::string names[] = {"\xC3\xA9t\xC3\xA9.PNG", "\xCE\xB1\xCE\xB2\xCE\xB3.ogg",
                               "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xF0\x9F\x98\x80.gif", "dot.", "space "};
  const char* uris[] = {"data:image/png;base64,YWJj", "data:audio/ogg;base64,YWJj", "data:text/html;base64,YWJj",
                        "data:image/gif;base64,YWJj", "data:text/html;base64,YWJj", "data:text/html;base64,YWJj"};
  const char* variables[] = {"jsFileTpng", "jsFileOgg", "jsFileTxt", "jsFileGif", "jsFileDot", "jsFileSpace"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    ASSERT_TRUE(writeFileBytes(names[i], "abc")) << names[i];
    ASSERT_EQ(encodeFile(pair, names[i], 0), 1) << names[i];
    EXPECT_EQ(pair.variableName, variables[i]);
    EXPECT_EQ(pair.dataUri.view(), uris[i]);
  }
}

}  // namespace
}  // namespace quorrin
