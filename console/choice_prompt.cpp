#include "console/choice_prompt.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "text/ascii_case.h"

namespace quorrin {
namespace {

// One key per answer: its first character, lower-cased. An empty answer
// ("a//b") gets "/" as its key, as the walk over the text gives it.
std::vector<std::string> keysOf(std::string_view choices) {
  std::vector<std::string> keys;
  while (!choices.empty()) {
    const std::size_t slash = choices.find('/');
    keys.emplace_back(1, toLowerAscii(choices.front()));
    choices.remove_prefix(slash == std::string_view::npos ? choices.size() : slash + 1);
  }
  return keys;
}

}  // namespace

unsigned askChoice(std::string_view question, std::string_view choices) {
  const int savedRow = cursorRow();
  const int savedColumn = cursorColumn();

  std::string answers(choices.empty() ? std::string_view("Yes/No") : choices);
  if (answers.back() != '/') answers.push_back('/');
  const std::vector<std::string> keys = keysOf(answers);

  moveCursor(savedRow, savedColumn);
  std::string line(question);
  line += "? [";
  line.append(answers, 0, answers.size() - 1);
  line += "]";
  printText(line);
  showPromptAtKeyboard(line);

  for (;;) {
    // Blocks until a key is queued; never spins while nobody types.
    waitKey();
    std::string key = pollKey();
    if (key.empty()) {
      if (!keyInputEnded()) continue;
      // No key can ever come: leave the question visible and give no answer.
      printLineEnd();
      finishPromptAtKeyboard(false);
      return ANSWER_NONE;
    }
    if (key.size() != 1) continue;  // a key that types no character
    key[0] = toLowerAscii(key[0]);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] != key) continue;
      finishPromptAtKeyboard(true);
      if (!cursorMovable()) {
        // Where the cursor cannot go back the prompt cannot be blanked; end
        // its line so the next report starts on a line of its own.
        printLineEnd();
      } else {
        moveCursor(savedRow, savedColumn);
        printText(spaces(static_cast<int>(question.size() + answers.size() + 4)));
        moveCursor(savedRow, savedColumn);
      }
      return static_cast<unsigned>(k + 1);
    }
  }
}

}  // namespace quorrin
