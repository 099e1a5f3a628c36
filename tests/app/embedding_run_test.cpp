// The confirmation before an existing page is replaced: which names need
// no question, the replace bit, and what each answer decides and does to
// the flags. It deletes nothing: the old page stays until the new one is
// whole.

#include "app/embedding_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/case_name.h"
#include "support/console_in_temp_dir.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

// The confirmation in a fresh directory, on a pipe-like screen.
using ConfirmOverwrite = testing::ConsoleInTempDir<>;

TEST_F(ConfirmOverwrite, AbsentOrUnlistableNamesNeedNoQuestion) {
  ASSERT_TRUE(testing::makeDirectory("folder.html"));
  std::int32_t flags = 1;
  for (const char* path : {"missing.html", "folder.html"}) {
    EXPECT_EQ(confirmOverwrite(path, &flags, 1), Overwrite::NothingThere) << path;
    EXPECT_TRUE(testing::entryExists(path) || std::string(path) == "missing.html") << path;
  }
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(screen.screenText(), "");
}

TEST_F(ConfirmOverwrite, ReplaceBitAgreesWithoutAsking) {
  ASSERT_TRUE(testing::writeFileBytes("page.html", "old"));
  std::int32_t flags = 1;
  EXPECT_EQ(confirmOverwrite("page.html", &flags, 1), Overwrite::Agreed);
  EXPECT_EQ(testing::readFileBytes("page.html"), "old");
  EXPECT_EQ(screen.screenText(), "");
}

TEST_F(ConfirmOverwrite, AnswersDecideAndLeaveTheFile) {
  struct Case {
    const char* key;
    Overwrite result;
    std::int32_t flags;
  };
  for (const Case& c : std::vector<Case>{{"y", Overwrite::Agreed, 4}, {"n", Overwrite::Declined, 4},
                                         {"a", Overwrite::Agreed, 5}, {"", Overwrite::Declined, 4}}) {
    ASSERT_TRUE(testing::writeFileBytes("page.html", "old"));
    useTerminal(screen = ScreenTerminal(0, 0));
    screen.queueKeys(c.key);
    std::int32_t flags = 4;
    EXPECT_EQ(confirmOverwrite("page.html", &flags, 1), c.result) << c.key;
    EXPECT_EQ(testing::readFileBytes("page.html"), "old") << c.key;
    EXPECT_EQ(flags, c.flags) << c.key;
    EXPECT_EQ(screen.screenText(), "\"page.html\" already exists, replace? [Yes/No/Always]");
  }
}

TEST_F(ConfirmOverwrite, ANameInAnyScriptIsAskedAbout) {
  const std::string page = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9.html";  // 日本 été.html
  ASSERT_TRUE(testing::writeFileBytes(page, "old"));
  screen.queueKeys("y");
  EXPECT_EQ(confirmOverwrite(page, nullptr, 1), Overwrite::Agreed);
  EXPECT_EQ(screen.screenText(), "\"" + page + "\" already exists, replace? [Yes/No/Always]");
}

}  // namespace
}  // namespace quorrin
