#include "selection/pattern_match.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

struct PatternCase {
  const char* pattern;
  const char* path;
  bool matches;
};

void expectCases(const PatternCase* begin, const PatternCase* end) {
  for (const PatternCase* c = begin; c != end; ++c)
    EXPECT_EQ(matchesPattern(c->pattern, c->path), c->matches) << '"' << c->pattern << "\" vs \"" << c->path << '"';
}

TEST(PatternMatch, StarsBacktrackWithinOneName) {
  const PatternCase cases[] = {
      {"*.png", "a.b.png", true},  // unlike a mask, "*" is not settled by the first "."
      {"*.png", "a.png.txt", false},  // the whole name, not a beginning
      {"*", "anything", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc.d", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"**", "a", true},
      {"*.*", "README", false},
      {"a*", "a", true},  // a star takes nothing as well
      {"*x", "x", true},
      {"", "a", false},
      {"a", "", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PatternMatch, QuestionMarksAndClassesTakeWholeCharacters) {
  const PatternCase cases[] = {
      {"?.png", "a.png", true},
      {"?.png", "ab.png", false},
      {"?.png", ".png", false},
      {"?.png", "\xC3\xA9.png", true},              // é: two bytes, one character
      {"??.png", "\xC3\xA9.png", false},
      {"?.png", "\xE2\x82\xAC.png", true},          // €: three bytes
      {"?.png", "\xF0\x9F\x98\x80.png", true},      // an emoji: four bytes
      {"?.png", "\xFF.png", true},                  // a byte that starts no sequence is a character
      {"??.png", "\xC3.png", false},                // a lead without its tail is one byte
      {"[abc].txt", "b.txt", true},
      {"[abc].txt", "d.txt", false},
      {"[a-c]1", "C1", true},                       // ranges ignore case too
      {"[A-C]1", "b1", true},
      {"[!x]y", "xy", false},
      {"[!x]y", "zy", true},
      {"[^x]y", "Xy", false},
      {"[]a]", "]", true},                          // "]" first is itself
      {"[!]]", "]", false},
      {"[a-]", "-", true},                          // "-" last is itself
      {"[\xC3\xA9\xC3\xA8]", "\xC3\xA8", true},     // a class of multi-byte characters
      {"[\xC3\xA0-\xC3\xAF]", "\xC3\xA9", true},    // a range of them
      {"[abc", "[abc", true},                       // no closing "]": a plain "["
      {"[abc", "a", false},
      {"[ab]*", "", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PatternMatch, CaseIsIgnoredForAsciiLettersOnly) {
  const PatternCase cases[] = {
      {"*.PNG", "photo.png", true},
      {"Photo.*", "PHOTO.gif", true},
      {"\xC3\xA9.txt", "\xC3\x89.txt", false},  // é is not É: only A-Z fold
      {"SUB/*.png", "sub/a.PNG", true},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PatternMatch, SlashesChooseBetweenTheNameAndThePath) {
  const PatternCase cases[] = {
      // Without "/": the file's own name, at any depth.
      {"*.png", "sub/deep/a.png", true},
      {"a.png", "sub/a.png", true},
      {"sub", "sub/a.png", false},
      // With "/": the whole path from the current folder.
      {"sub/*.png", "sub/a.png", true},
      {"sub/*.png", "sub/deep/a.png", false},  // "*" never crosses a "/"
      {"sub/*.png", "other/sub/a.png", false},
      {"*/a.png", "sub/a.png", true},
      {"*/a.png", "a.png", false},
      {"s?b/a.png", "sub/a.png", true},
      {"sub?a.png", "sub/a.png", false},  // nor does "?"
      {"./sub/*.png", "sub/a.png", true},
      {"../up/*.png", "../up/a.png", true},
      {"/abs/*.png", "/abs/a.png", true},
      {"/abs/*.png", "abs/a.png", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PatternMatch, DoubleStarsAreAnyRunOfFolders) {
  const PatternCase cases[] = {
      {"**/a.png", "a.png", true},  // none at all
      {"**/a.png", "x/a.png", true},
      {"**/a.png", "x/y/z/a.png", true},
      {"**/a.png", "x/ba.png", false},
      {"sub/**/*.png", "sub/a.png", true},
      {"sub/**/*.png", "sub/x/y/a.png", true},
      {"sub/**/*.png", "other/x/a.png", false},
      {"**/sub/**/*.png", "a/b/sub/c/d/e.png", true},
      {"**/x/y/*.png", "x/x/x/y/a.png", true},  // backtracks past a false start
      {"**/x/y/*.png", "x/y/x/a.png", false},
      {"sub/**", "sub/a/b.txt", true},
      {"a**/b.txt", "a/b.txt", true},      // "**" inside a name is a "*"
      {"a**/b.txt", "a/x/b.txt", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

TEST(PatternMatch, ATrailingSlashTakesAFolderAndAllBelowIt) {
  const PatternCase cases[] = {
      {"sub/", "sub/a.png", true},
      {"sub/", "sub/deep/a.png", true},
      {"sub/", "sub", false},          // a file of that name is no folder
      {"sub/", "subway/a.png", false},
      {"sub/", "x/sub/a.png", false},  // a path pattern: from the current folder
      {"**/sub/", "x/sub/a.png", true},
      {"**/sub/", "x/y/sub/deep/a.png", true},
      {"s*/", "sub/a.png", true},
      {"sub/deep/", "sub/deep/a.png", true},
      {"sub/deep/", "sub/a.png", false},
      {"SUB//", "sub/a.png", true},
      {"/", "a.png", false},
  };
  expectCases(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace quorrin
