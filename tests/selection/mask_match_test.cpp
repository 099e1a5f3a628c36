#include "selection/mask_match.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(MaskMatch, MasksMatchTheStartOfNamesCaseFolded) {
  const MaskCase cases[] = {
      {"*", "anything at all", true},
      {"*.png", "a.png", true},
      {"*.png", "image.PNG", true},
      {"*.png", "a.png.txt", true},     // the rest of the name is not looked at
      {"*.png", "a.b.png", false},      // "*" settles on the first "."
      {"file.txt", "file.txt.bak", true},
      {"a", "abc.txt", true},
      {"*.*", "README", false},
      {"*.*", "a.b", true},
      {"f?le.txt", "File.TXT", true},
      {"abc?", "abc", true},            // "?" meets the end of the name
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"*g", "gig.jpg", true},
      {"*?", "abc", false},             // "?" after "*" is searched literally
      {"a**", "abc", false},            // so is "*" after "*"
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(matchesMask(c.mask, c.name), c.matches) << '"' << c.mask << "\" vs \"" << c.name << '"';
}

TEST(MaskMatch, EdgesOfEmptyMasksNameEndsAndWildcards) {
  const MaskCase cases[] = {
      {"", "a", false},
      {"a", "", false},
      {"", "", false},
      {"ABC", "abc", true},
      {"abc", "ABC", true},
      {"abd", "abc", false},
      {"abcd", "abc", false},      // a literal at the end of the name
      {"abc??", "abc", true},      // "?" goes on matching past the end
      {"abc?d", "abc", false},     // a literal past the end mismatches
      {"abc?*", "abc", true},      // a final "*" still accepts
      {"abc?*d", "abc", false},    // a search past the end finds nothing
      {"*?", "a?c", true},         // the literal "?" is there
      {"a**", "a*", true},         // and the literal "*"
      {"a**c", "a*bc", false},     // the found "*" is used up, "c" meets "b"
      {"a**b", "a*bc", true},
      {"*a*b", "xaxb", true},
      {"*a*b", "xbxa", false},
      {"*.t", "a.b.t", false},     // no retry from the second "."
      {"[a]", "[a]", true},        // brackets are plain characters
      {"\xC4", "\xE4", false},     // only A-Z fold
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(matchesMask(c.mask, c.name), c.matches) << '"' << c.mask << "\" vs \"" << c.name << '"';
}

TEST(MaskMatch, LongMasksNeedNoRecursion) {
  // A recursive or backtracking matcher would overflow its stack or never end.
  const std::string many(1'000'000, '?');
  EXPECT_TRUE(matchesMask(many, "abc"));

  std::string stars;
  std::string name;
  for (int i = 0; i < 200'000; ++i) {
    stars += "*a";
    name += "xa";
  }
  EXPECT_TRUE(matchesMask(stars, name));
  EXPECT_FALSE(matchesMask(stars + "*b", name));
  EXPECT_FALSE(matchesMask(stars + "a", name));
}

}  // namespace
}  // namespace quorrin
