#include "files/listing_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quorrin {
namespace {

using Names = std::vector<std::string>;

// The order spelled out a byte at a time: ASCII letters folded to lower
// case, bytes compared unsigned, a name before every longer name it folds
// to the start of, and the raw bytes between names that fold alike.
bool referenceOrder(const std::string& a, const std::string& b) {
  auto fold = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : static_cast<unsigned>(byte);
  };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return false;
}

Names sorted(Names names) {
  sortListing(names);
  return names;
}

TEST(ListingOrder, FoldsAsciiCaseAndBreaksTiesByByte) {
  struct Case {
    const char* what;
    Names given;
    Names expected;
  };
  const Case cases[] = {
      {"case alone", {"b", "B", "a", "A"}, {"A", "a", "B", "b"}},
      {"case ties past the first eight bytes",
       {"report-2024-q1.TXT", "REPORT-2024-Q1.txt", "report-2024-q1.txt"},
       {"REPORT-2024-Q1.txt", "report-2024-q1.TXT", "report-2024-q1.txt"}},
      // '[' to '`' lie between 'Z' and 'a': letters fold to lower case, so
      // these sort before every letter, '{' after.
      {"punctuation beside the letters", {"a_", "aZ", "a[", "A`", "a{", "a@", "a^"},
       {"a@", "a[", "a^", "a_", "A`", "aZ", "a{"}},
      {"a prefix before what it starts, whatever the case", {"ABCDEFGHIJ", "abcdefghi", "Abcdefgh", "abcdefg"},
       {"abcdefg", "Abcdefgh", "abcdefghi", "ABCDEFGHIJ"}},
      {"bytes past ASCII after it and never folded", {"\xC3\xA4", "\xC3\x84", "z", "Z", "\x7F"},
       {"Z", "z", "\x7F", "\xC3\x84", "\xC3\xA4"}},
      // The same past the first eight bytes, where whole words are compared.
      {"punctuation beside the letters further on",
       {"IMG_2024-000000{a", "IMG_2024-000000[z", "IMG_2024-000000`a", "IMG_2024-000000@z", "IMG_2024-000000Za"},
       {"IMG_2024-000000@z", "IMG_2024-000000[z", "IMG_2024-000000`a", "IMG_2024-000000Za", "IMG_2024-000000{a"}},
      {"'@' beside 'A' further on", {"IMG_2024-000000`a", "IMG_2024-000000@z"}, {"IMG_2024-000000@z", "IMG_2024-000000`a"}},
      {"'[' beside 'Z' further on", {"IMG_2024-000000{a", "IMG_2024-000000[z"}, {"IMG_2024-000000[z", "IMG_2024-000000{a"}},
      {"a difference in the eighth byte and past it", {"abcdefgZ1", "abcdefgz0", "ABCDEFGHz", "abcdefghY"},
       {"abcdefghY", "ABCDEFGHz", "abcdefgz0", "abcdefgZ1"}},
      {"duplicates and an empty name", {"x", "", "X", "x", ""}, {"", "", "X", "x", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(c.given), c.expected) << c.what;
}

// Many names from a small alphabet of letters in both cases, the punctuation
// around them and bytes past ASCII, with long shared starts, names that
// differ only in case and prefixes of one another.
TEST(ListingOrder, AgreesWithTheOrderSpelledOutOnManyRandomNames) {
  const std::string alphabet = std::string("aAbByYzZ@[_`{09.-") + "\x7F\x80\xC3\xE4\xFF";
  std::mt19937 random(20240611);
  for (const std::size_t count : {2u, 17u, 1000u, 30000u}) {
    Names names;
    while (names.size() < count) {
      std::string name = random() % 2 == 0 ? "IMG_2024" : "";  // keys alike over the first eight bytes
      const std::size_t length = random() % 14;
      for (std::size_t i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
      names.push_back(name);
      if (random() % 4 == 0) {
        std::string flipped = name;
        for (char& ch : flipped)
          if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) ch = static_cast<char>(ch ^ 0x20);
        names.push_back(flipped);
      }
      if (random() % 4 == 0) names.push_back(name.substr(0, random() % (name.size() + 1)));
      if (random() % 4 == 0 && !name.empty()) {
        std::string near = name;  // two bytes changed: the first decides
        for (int change = 0; change < 2; ++change) near[random() % near.size()] = alphabet[random() % alphabet.size()];
        names.push_back(near);
      }
    }
    Names expected = names;
    std::stable_sort(expected.begin(), expected.end(), referenceOrder);
    EXPECT_EQ(sorted(names), expected) << count << " names";
  }
}

}  // namespace
}  // namespace quorrin
