#include "app/program.h"

#include <exception>
#include <string>
#include <string_view>

#include "app/embedding_run.h"
#include "app/program_state.h"
#include "console/console.h"

namespace quorrin {
namespace {

constexpr std::string_view kTitle = "Quorrin    Version 0.1    2015";
constexpr std::string_view kTerms = "Free software under the MIT License; see the LICENSE file.";
constexpr std::string_view kLayoutLine =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

// Prints `line` centred on the width as it is now; the width is read afresh for
// every line so each print stands on its own.
void printCentred(std::string_view line) {
  const int width = consoleColumns();
  const int indent = width / 2 - static_cast<int>(line.size()) / 2;
  printText(spaces(indent) + std::string(line), true);
}

}  // namespace

void printBanner() {
  printText(repeatChar(consoleColumns(), RULE_CODE));
  printCentred(kTitle);
  printCentred(kTerms);
  printCentred(kLayoutLine);
  printText(repeatChar(consoleColumns(), RULE_CODE), true);
}

int runProgram(const ArgumentList& arguments) {
  ProgramState state;
  state.programName = std::string(PROGRAM_NAME);
  state.helpFooter = std::string(HELP_FOOTER);

  // The handlers write into `state`, which outlives the table.
  OptionTable table;
  if (!registerProgramOptions(table, state)) {
    printText("The options cannot be registered", true);
    return 1;
  }

  {
    // The banner and the parser's lines go out together: nothing among them
    // blocks but the usage screen's key wait, which hands them over first.
    const ConsoleBurst burst;
    printBanner();
    if (parseCommandLine(table, arguments, UsageTexts{state.programName, state.helpFooter}) == 1) return 1;
    if (state.outputPath.empty()) {
      printText("Output file not specified", true);
      return 1;
    }
    if (state.inputMask.empty()) {
      printText("No input file or mask specified", true);
      return 1;
    }
  }
  return runEmbedding(state);
}

int runEntry(int argc, char** argv) {
  int status = 1;
  try {
    status = runProgram(ArgumentList(argc, argv));
  } catch (const std::exception&) {
    // Out of memory outside the files' own path (the arguments' copies, the
    // console's text): one line and status 1 rather than an abort.
    status = 1;
    try {
      printText("Not enough memory to go on", true);
    } catch (const std::exception&) {
      // Not even that line can be had; the status tells it.
    }
  }
  try {
    finishConsole();
  } catch (const std::exception&) {
  }
  return status;
}

int programEntry(int argc, char** argv) {
  try {
    useSystemTerminal();
  } catch (const std::exception&) {
    return 1;  // no console can be had: nothing can be said either
  }
  return runEntry(argc, argv);
}

}  // namespace quorrin
