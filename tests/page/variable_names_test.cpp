/*
 * Pins down the names made from file names and how repeats are kept apart: variableNameFor can
 * give different files one name, as "_-_" and "" both give "jsFile", and UniqueNames then finds a
 * free one.
 */
#include "page/variable_names.h"

#include <gtest/gtest.h>

namespace quorrin {
namespace {

TEST(VariableNames, KeepLettersAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc.txt", "jsFileAbctxt"},      {"My Photo.PNG", "jsFileMyphotopng"},
      {"_-_", "jsFile"},                {"2020-01.jpg", "jsFile202001jpg"},
      {"a.b.c", "jsFileAbc"},           {"ABC", "jsFileAbc"},
      {"\xC4pfel.png", "jsFilePfelpng"}, {"", "jsFile"},
  };
  for (const auto& [name, variable] : cases) EXPECT_EQ(variableNameFor(name), variable) << name;
}

TEST(VariableNames, AVariableMetAgainGetsTheSmallestFreeSuffix) {
  UniqueNames names;
  EXPECT_EQ(names.unique("jsFileA"), "jsFileA");
  names.take("jsFileA");
  EXPECT_EQ(names.unique("jsFileA"), "jsFileA2");
  names.take("jsFileA2");
  // Suffixes 2 and 3 are now both taken, so the next free one is 4.
  names.take("jsFileA3");
  EXPECT_EQ(names.unique("jsFileA"), "jsFileA4");
  EXPECT_EQ(names.unique("jsFileA2"), "jsFileA22");
}

}  // namespace
}  // namespace quorrin
