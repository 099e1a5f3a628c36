#include "text/path_parts.h"

#include <gtest/gtest.h>

namespace quorrin {
namespace {

TEST(PathParts, SplitAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* directory;
    const char* prefix;
    const char* bare;
  };
  const Case cases[] = {
      {"page.html", ".", "", "page.html"},       {"out/page.html", "out", "out/", "page.html"},
      {"/page.html", "/", "/", "page.html"},     {"a/b/c", "a/b", "a/b/", "c"},
      {"dir/", "dir", "dir/", ""},               {"", ".", "", ""},
      {"../x.png", "..", "../", "x.png"},        {"a//b", "a/", "a//", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(prefixOf(c.path), c.prefix) << c.path;
    EXPECT_EQ(bareNameOf(c.path), c.bare) << c.path;
  }
}

}  // namespace
}  // namespace quorrin
