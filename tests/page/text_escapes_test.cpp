#include "page/text_escapes.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

struct Case {
  std::string text;
  std::string escaped;
};

#define FFFD "\xEF\xBF\xBD"

// Ill-formed UTF-8 as browsers and the report's library read it: each
// longest start of a valid sequence is one U+FFFD.
TEST(TextEscapes, BytesThatAreNoUtf8BecomeOneReplacementPerIllFormedPart) {
  const Case cases[] = {
      {"plain.png", "plain.png"},
      {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"\xFF.png", FFFD ".png"},
      {"a\xC3", "a" FFFD},                             // cut at the end
      {"\xE2\x80.", FFFD "."},                         // a three-byte start, cut
      {"\xF0\x9F\x98", FFFD},                          // a four-byte start, cut
      {"\xC0\xAF", FFFD FFFD},                         // overlong
      {"\xE0\x80\xAF", FFFD FFFD FFFD},                // overlong
      {"\xED\xA0\x80", FFFD FFFD FFFD},                // a surrogate
      {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},       // past U+10FFFF
      {"\xE2\x28\xA1", FFFD "(" FFFD},                 // the second byte starts again
      {"\x80\xBF", FFFD FFFD},                         // lone continuations
      {FFFD, FFFD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readableUtf8(c.text), c.escaped) << c.text;
    std::string json;
    escapeJson(c.text, json);
    EXPECT_EQ(json, c.escaped) << c.text;
  }
}

TEST(TextEscapes, JsonStringsHoldAnyNameAndNothingThatEndsOrTurnsThem) {
  const Case cases[] = {
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\n\r\t\x01\x1f\x7f", "\\n\\r\\t\\u0001\\u001f\\u007f"},
      {"</script>", "\\u003c/script\\u003e"},
      {"a&b", "a\\u0026b"},
      {"*/ // '", "*/ // '"},
      {"\xE2\x80\xAEgnp.exe", "\\u202egnp.exe"},             // U+202E
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},      // U+2066, U+2069
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},        // line and paragraph separators
      {"\xC2\x85\xC2\x9F\xC2\xA0", "\\u0085\\u009f\xC2\xA0"},  // C1 controls; no-break space stays
      {"\xE2\x80\x8F\xD8\x9C", "\\u200f\\u061c"},             // right-to-left and Arabic marks
      {"\xCE\xB1\xCE\xB2 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xCE\xB1\xCE\xB2 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
  };
  for (const Case& c : cases) {
    std::string out = "kept:";
    escapeJson(c.text, out);
    EXPECT_EQ(out, "kept:" + c.escaped) << c.text;
  }
}

TEST(TextEscapes, CssStringsAndIdentifiersCannotBeLeft) {
  const Case strings[] = {
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"line\nend\r\x0c", "line\\a end\\d \\c "},
      {"</style><b>", "\\3c /style\\3e \\3c b\\3e "},
      {"*/ ) '", "*/ ) '"},
      {"\xE2\x80\xAE" "1", "\\202e 1"},  // the space ends the escape before a digit
      {std::string("a\0b", 3), "a" FFFD "b"},
      {"\xFF", FFFD},
  };
  for (const Case& c : strings) {
    std::string out;
    escapeCssString(c.text, out);
    EXPECT_EQ(out, c.escaped) << c.text;
  }
  const Case identifiers[] = {
      {"jsFileApng2", "jsFileApng2"},
      {"1a", "\\31 a"},
      {"-1", "-\\31 "},
      {"-", "\\-"},
      {"--x", "--x"},
      {"_a-b", "_a-b"},
      {"a b.c", "a\\ b\\.c"},
      {"a\"{}", "a\\\"\\{\\}"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\nb", "a\\a b"},
      {"\xE2\x81\xA6", "\\2066 "},
      {"", ""},
  };
  for (const Case& c : identifiers) {
    std::string out;
    escapeCssIdentifier(c.text, out);
    EXPECT_EQ(out, c.escaped) << c.text;
  }
}

}  // namespace
}  // namespace quorrin
