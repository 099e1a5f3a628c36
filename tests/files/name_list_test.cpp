// The compact list of names and the set over it: what goes in comes out
// byte for byte, whatever was taken out or reordered around it.

#include "files/name_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorrin {
namespace {

TEST(NameList, HoldsEachNameByteForByteThroughNarrowingAndReordering) {
  // Empty names, NUL bytes and bytes past ASCII are names like any other.
  const std::vector<std::string> given{"b.png", "", std::string("a\0z", 3), "\xC3\x89t\xC3\xA9", std::string(300, 'x')};
  NameList names(given);
  EXPECT_EQ(names, given);
  EXPECT_EQ(names.size(), given.size());
  EXPECT_EQ(names.longest(), 300u);
  EXPECT_EQ(names[2], std::string_view("a\0z", 3));

  names.reorder({4, 2, 0, 3, 1});
  EXPECT_EQ(names, (std::vector<std::string>{given[4], given[2], given[0], given[3], given[1]}));
  names.keepIf([](std::string_view name) { return name.size() != 3; });
  EXPECT_EQ(names, (std::vector<std::string>{given[4], given[0], given[3], given[1]}));
  // Added after a narrowing, past the bytes left unused in the arena.
  names.push_back("c.gif");
  EXPECT_EQ(names.back(), "c.gif");
  EXPECT_EQ(names.strings(), (std::vector<std::string>{given[4], given[0], given[3], given[1], "c.gif"}));

  names.clear();
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(names.fileBytes(), NameList::UNKNOWN_BYTES);
}

TEST(NameList, ManyNamesGrowTheListWithoutLosingOne) {
  NameList names;
  for (int i = 0; i < 100000; ++i) names.push_back("n" + std::to_string(i));
  ASSERT_EQ(names.size(), 100000u);
  for (int i = 0; i < 100000; i += 9999) EXPECT_EQ(names[static_cast<std::size_t>(i)], "n" + std::to_string(i));
}

TEST(NameSet, TellsANameMetBeforeThroughItsGrowth) {
  NameSet set;
  EXPECT_FALSE(set.contains("a"));
  EXPECT_TRUE(set.insert(""));
  EXPECT_FALSE(set.insert(""));
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(set.insert("name" + std::to_string(i))) << i;
  for (int i = 0; i < 20000; i += 7) EXPECT_FALSE(set.insert("name" + std::to_string(i))) << i;
  EXPECT_TRUE(set.contains("name19999"));
  EXPECT_FALSE(set.contains("name20000"));
  EXPECT_FALSE(set.contains("name"));  // a prefix of many is no name of them

  NameSet reserved;
  reserved.reserve(1000);
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(reserved.insert(std::to_string(i))) << i;  // past its room too
  EXPECT_FALSE(reserved.insert("2999"));
}

}  // namespace
}  // namespace quorrin
