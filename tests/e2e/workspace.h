#pragma once
// What the cases of whole runs of the built binary share: the run's own
// directory, and the fixed texts of the console and the page that they
// compare byte for byte.

#include <optional>
#include <string>
#include <vector>

#include "support/page_texts.h"
#include "support/program_rows.h"
#include "support/run_binary.h"
#include "support/run_directory.h"

namespace quorrin::testing {

// The console's texts, from the one copy the tests hold.
inline const std::string kBanner =
    std::string(BANNER_TITLE) + "\n" + BANNER_TERMS + "\n" + BANNER_LAYOUT + "\n" + "\n";

inline const std::string kUsage = [] {
  std::string lines;
  for (const std::string& line : programUsageLines()) lines += line + "\n";
  return lines;
}();

// Runs the binary in the case's own directory.
class Workspace : public RunDirectory {
 protected:
  RunResult run(const std::vector<std::string>& words, std::optional<std::string> input = std::nullopt,
                RunOptions options = {}) const {
    options.directory = directory();
    options.input = std::move(input);
    return runQuorrin(words, options);
  }

  // The console lines after the parser's header and echoes.
  static std::string reports(const std::string& output) {
    const std::string header = ":: Parsing command line parameters\n";
    std::string rest = output.substr(output.find(header) + header.size());
    const std::string options = ":: OPTIONS\n";
    if (rest.rfind(options, 0) == 0) {
      rest.erase(0, options.size());
      while (rest.rfind("   ", 0) == 0) rest.erase(0, rest.find('\n') + 1);
    }
    return rest;
  }
};

}  // namespace quorrin::testing
