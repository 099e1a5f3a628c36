#include "app/embedding_run.h"

#include <string>
#include <vector>

#include "app/program_state.h"
#include "console/choice_prompt.h"
#include "console/console.h"
#include "embed/file_selection.h"
#include "embed/page_writer.h"

namespace quorrin {

int runEmbedding() {
  std::vector<std::string> names;

  // The old page goes before the listing and the new one is created after
  // it, so neither is ever embedded in the page.
  if (!confirmOverwrite(outputPath, &runFlags, FLAG_REPLACE)) {
    printText("Aborded", true);
    return 1;
  }

  names = collectMatchingFiles(inputMask);
  if (names.empty()) {
    printText("No file matches the mask", true);
    return 0;
  }

  std::string reason;
  if (writePage(outputPath, names, runFlags, &reason) != PageStatus::Written) {
    printText("Unable to write " + outputPath + ": " + reason, true);
    return 1;
  }
  return 0;
}

}  // namespace quorrin
