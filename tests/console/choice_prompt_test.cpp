// The choice prompt on the in-memory screen, and the overwrite confirmation
// on a real directory: what the question shows, which key picks which
// answer, what is left on screen, and what happens to the file.

#include "console/choice_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/case_name.h"
#include "support/screen_terminal.h"

namespace quorrin {
namespace {

using testing::ScreenTerminal;

struct ChoiceCase {
  const char* choices;
  const char* keys;  // queued before the prompt; input ends after them
  const char* shown;
  unsigned answer;
};

class AskChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AskChoice, ShowsTheAnswersAndTakesTheFirstMatchingKey) {
  const ChoiceCase& c = GetParam();
  // What the question shows, on a screen where no key ever comes (the
  // answered prompt is blanked at once).
  ScreenTerminal probe(80, 10);
  useTerminal(probe);
  EXPECT_EQ(askChoice("Go on", c.choices), ANSWER_NONE);
  EXPECT_EQ(probe.rowText(1), std::string("Go on? [") + c.shown + "]");

  ScreenTerminal screen(80, 10);
  useTerminal(screen);
  screen.queueKeys(c.keys);
  EXPECT_EQ(askChoice("Go on", c.choices), c.answer) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    , AskChoice,
    ::testing::Values(ChoiceCase{"Yes/No", "y", "Yes/No", 1}, ChoiceCase{"Yes/No/", "N", "Yes/No", 2},
                      ChoiceCase{"", "Y", "Yes/No", 1}, ChoiceCase{"Yes/No/Always", "A", "Yes/No/Always", 3},
                      // Keys that match nothing are dropped one by one.
                      ChoiceCase{"Yes/No/Always", "x\r\x1b" "q\x1b[A" "a", "Yes/No/Always", 3},
                      // The earlier of two answers with one first letter wins.
                      ChoiceCase{"Never/Now", "n", "Never/Now", 1},
                      // A first character that is no letter picks its answer.
                      ChoiceCase{"1 day/ 2 days", " ", "1 day/ 2 days", 2},
                      ChoiceCase{"a//b", "/", "a//b", 2}),
    [](const auto& info) { return testing::caseName({info.param.choices, info.param.keys}); });

TEST(AskChoiceScreen, BlanksThePromptAndLeavesTheCursorWhereItBegan) {
  ScreenTerminal screen(30, 6);
  useTerminal(screen);
  printText("first row", true);
  printText("> ");
  screen.queueKeys("n");
  // The question wraps onto the next row: both rows must be blanked.
  EXPECT_EQ(askChoice("\"a-long-page-name.html\" already exists, replace", "Yes/No/Always"), 2u);
  EXPECT_EQ(screen.rowText(1), "first row");
  EXPECT_EQ(screen.rowText(2), ">");
  EXPECT_EQ(screen.rowText(3), "");
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(cursorColumn(), 3);
  printText("Aborded", true);
  EXPECT_EQ(screen.rowText(2), "> Aborded");
}

TEST(AskChoiceScreen, EndsTheLineWhenTheCursorCannotGoBack) {
  ScreenTerminal pipe(0, 0);
  useTerminal(pipe);
  pipe.queueKeys("y");
  EXPECT_EQ(askChoice("Go on", "Yes/No"), 1u);
  printText("next", true);
  EXPECT_EQ(pipe.screenText(), "Go on? [Yes/No]\nnext");
}

}  // namespace
}  // namespace quorrin
