#include "text/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

std::u16string utf16(std::string_view text) {
  std::u16string out;
  appendUtf16(text, out);
  return out;
}

std::string utf8(std::u16string_view units) {
  std::string out;
  appendUtf8(units, out);
  return out;
}

struct RoundTrip {
  const char* label;
  std::string utf8;
  std::u16string utf16;
};

// Both ways, byte for byte and unit for unit.
TEST(Utf16, ConvertsEveryScriptBothWays) {
  const RoundTrip cases[] = {
      {"empty", "", u""},
      {"ascii", "Quorrin.exe -I *.png", u"Quorrin.exe -I *.png"},
      {"two bytes", "\xC3\xA9t\xC3\xA9 \xCE\xB1\xCE\xB2", u"\u00E9t\u00E9 \u03B1\u03B2"},
      {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x94\x80\xEF\xBF\xBD", u"\u65E5\u672C\u2500\uFFFD"},
      {"four bytes", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", u"\U0001F600\U0010FFFF"},
      {"edges", std::string("\x00\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80", 16),
       std::u16string(u"\u0000\u007F\u0080\u07FF\u0800\uFFFF\U00010000", 8)},
  };
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(utf16(c.utf8), c.utf16) << c.label;
    EXPECT_EQ(utf8(c.utf16), c.utf8) << c.label;
  }
}

// A name that is no valid UTF-16 survives: each lone surrogate takes its own
// three bytes and comes back as that one unit.
TEST(Utf16, LoneSurrogatesSurviveTheRoundTrip) {
  const std::u16string names[] = {
      {char16_t(0xD800)},
      {u'a', char16_t(0xDFFF), u'b'},
      {char16_t(0xDC00), char16_t(0xD800)},  // a low one first: two lone ones, no pair
      {u'x', char16_t(0xDBFF)},              // a high one at the very end
      {char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},  // a lone high one, then a pair
  };
  for (const std::u16string& name : names) {
    const std::string bytes = utf8(name);
    EXPECT_EQ(utf16(bytes), name) << bytes.size();
  }
  EXPECT_EQ(utf8(std::u16string{char16_t(0xD800)}), "\xED\xA0\x80");
  EXPECT_EQ(utf8(std::u16string{u'a', char16_t(0xDFFF)}), "a\xED\xBF\xBF");
  EXPECT_EQ(utf8(std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}),
            "\xED\xA0\xBD\xF0\x9F\x98\x80");
}

// Bytes that begin no sequence become one U+FFFD each; what follows them is
// read afresh, so one bad byte never swallows a good character.
TEST(Utf16, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\x80", u"\uFFFD"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // an overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong in three bytes
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong in four
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xC3", u"\uFFFD"},                    // cut short at the end
      {"\xE6\x97" "x", u"\uFFFD\uFFFDx"},     // cut short before a letter
      {"\xC4pfel", u"\uFFFDpfel"},
  };
  for (const auto& [bytes, units] : cases) EXPECT_EQ(utf16(bytes), units) << bytes.size();
}

TEST(Utf16, AppendsToWhatIsThere) {
  std::u16string units = u"C:\\";
  appendUtf16("\xC3\xA9", units);
  EXPECT_EQ(units, u"C:\\\u00E9");
  std::string bytes = "name: ";
  appendUtf8(std::u16string_view(u"\u65E5"), bytes);
  EXPECT_EQ(bytes, "name: \xE6\x97\xA5");
}

}  // namespace
}  // namespace quorrin
