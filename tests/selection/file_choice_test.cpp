// What a run takes beyond one mask: include and exclude patterns beside the
// mask, lists of names, and the walk of the folders below.

#include "selection/file_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorrin {
namespace {

using Names = std::vector<std::string>;
using namespace std::string_literals;

TEST(FileChoice, TheMaskOrAnIncludeTakesAndAnyExcludeLeaves) {
  const FileChoice maskOnly{"*.png", {}, {}};
  const FileChoice both{"*.png", {"*.gif", "docs/*"}, {}};
  const FileChoice includesOnly{"", {"*.gif"}, {}};
  const FileChoice leaving{"*", {}, {"*.tmp", "build/"}};
  const FileChoice nothingAsked{"", {}, {"*.tmp"}};
  const struct {
    const FileChoice* choice;
    const char* path;
    bool taken;
  } cases[] = {
      {&maskOnly, "a.png", true},
      {&maskOnly, "sub/a.png", true},        // the mask meets the file's own name
      {&maskOnly, "a.b.png", false},         // and keeps its own rule: no backtracking
      {&maskOnly, "a.png.txt", true},        // nor an end
      {&both, "a.gif", true},
      {&both, "docs/readme", true},
      {&both, "docs/deep/readme", false},
      {&both, "a.txt", false},
      {&includesOnly, "a.png", false},       // no mask: only what the patterns take
      {&includesOnly, "x/a.GIF", true},
      {&leaving, "a.txt", true},
      {&leaving, "a.tmp", false},
      {&leaving, "build/out/a.txt", false},
      {&leaving, "sub/build/a.txt", true},
      {&nothingAsked, "anything", true},     // a list with no mask takes every name
      {&nothingAsked, "x.tmp", false},
      // Names as a list may spell them: the patterns see the plain path.
      {&both, "./docs/readme", true},
      {&both, "docs//readme", true},
      {&leaving, "./build/./a.txt", false},
      {&both, "../up/a.png", true},
  };
  for (const auto& c : cases) EXPECT_EQ(chooses(*c.choice, c.path), c.taken) << c.path;
}

TEST(FileChoice, ListsKeepTheirOrderAndSpellingAndTakeEachNameOnce) {
  const FileChoice all;
  EXPECT_EQ(chosenFromList(all, "b.png\na.png\r\n\n./b.png\nsub/c d.png\nsub//c d.png\n b.png \na.png", false),
            (Names{"b.png", "a.png", "sub/c d.png", " b.png "}));
  EXPECT_EQ(chosenFromList(all, "last-without-end", false), Names{"last-without-end"});
  EXPECT_EQ(chosenFromList(all, "", false), Names{});
  EXPECT_EQ(chosenFromList(all, "\n\r\n\n", false), Names{});

  // NUL-ended: a line end or a CR is part of the name.
  const std::string nulEnded = "line\nbreak.png\0cr\r\0\0line\nbreak.png\0tail"s;
  EXPECT_EQ(chosenFromList(all, nulEnded, true), (Names{"line\nbreak.png", "cr\r", "tail"}));

  // The mask and the patterns still filter a list.
  const FileChoice some{"*.png", {"*.gif"}, {"skip*"}};
  EXPECT_EQ(chosenFromList(some, "a.png\nb.txt\nc.gif\nskip.png\ndir/d.PNG\n", false), (Names{"a.png", "c.gif", "dir/d.PNG"}));
}

class FileChoiceTree : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.enter()); }
  testing::ScopedTempDir dir;
};

TEST_F(FileChoiceTree, TheWalkTakesWhatTheChoiceTakesAtAnyDepth) {
  for (const char* name : {"sub", "sub/deep", "build"}) ASSERT_TRUE(testing::makeDirectory(name));
  for (const char* name : {"a.png", "b.txt", "sub/c.png", "sub/deep/d.PNG", "sub/deep/e.gif", "build/f.png"})
    ASSERT_TRUE(testing::writeFileBytes(name, "x"));
  std::vector<UnlistedFolder> unlisted;
  std::string failure;
  EXPECT_EQ(collectChosenTree(FileChoice{"*.png", {"**/deep/*.gif"}, {"build/"}}, {}, unlisted, &failure),
            (Names{"a.png", "sub/c.png", "sub/deep/d.PNG", "sub/deep/e.gif"}));
  EXPECT_EQ(failure, "");
  // Without the walk, the folders' files are not there to choose.
  EXPECT_EQ(collectChosenFiles(FileChoice{"*", {}, {"*.txt"}}, &failure), Names{"a.png"});
}

}  // namespace
}  // namespace quorrin
