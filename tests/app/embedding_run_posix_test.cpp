// The overwrite confirmation meets what only POSIX has: a FIFO of the page's
// name, a read-only page that may still be replaced, a dot-named page.

#include "app/embedding_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/console_in_temp_dir.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

using ConfirmOverwritePosix = testing::ConsoleInTempDir<>;

// These tests put an entry under a page's name, call confirmOverwrite with null for the flags, and
// compare the result with the screen text and with what is left on disk. A FIFO counts as nothing
// to replace, while read-only and dot-named files bring up the question; the entry must still be
// there afterwards.
TEST_F(ConfirmOverwritePosix, AFifoNeedsNoQuestion) {
  ASSERT_EQ(::mkfifo("pipe.html", 0644), 0);
  EXPECT_EQ(confirmOverwrite("pipe.html", nullptr, 1), Overwrite::NothingThere);
  EXPECT_TRUE(testing::entryExists("pipe.html"));
  EXPECT_EQ(screen.screenText(), "");
}

TEST_F(ConfirmOverwritePosix, AReadOnlyPageIsAskedAbout) {
  for (const char* key : {"n", "y"}) {
    // The second round can write this file again because each round ends by restoring mode 0644.
    ASSERT_TRUE(testing::writeFileBytes("page.html", "old"));
    ASSERT_EQ(::chmod("page.html", 0444), 0);
    // A new screen each round keeps the first question out of the exact comparison below.
    useTerminal(screen = ScreenTerminal(0, 0));
    screen.queueKeys(key);
    EXPECT_EQ(confirmOverwrite("page.html", nullptr, 1), key[0] == 'y' ? Overwrite::Agreed : Overwrite::Declined)
        << key;
    EXPECT_EQ(testing::readFileBytes("page.html"), "old") << key;
    ::chmod("page.html", 0644);
    EXPECT_EQ(screen.screenText(), "\"page.html\" already exists, replace? [Yes/No/Always]");
  }
}

TEST_F(ConfirmOverwritePosix, HiddenPageIsAskedAbout) {
  ASSERT_TRUE(testing::writeFileBytes(".page.html", "secret"));
  screen.queueKeys("n");
  EXPECT_EQ(confirmOverwrite(".page.html", nullptr, 1), Overwrite::Declined);
  EXPECT_EQ(testing::readFileBytes(".page.html"), "secret");
}

}  // namespace
}  // namespace quorrin
