#include "app/program.h"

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

void setInputMask(const std::vector<std::string>& parameters) {
  if (!parameters.empty()) inputMask = parameters.front();
}

void setOutputPath(const std::vector<std::string>& parameters) {
  if (!parameters.empty()) outputPath = parameters.front();
}

void printBanner() {
  printText(repeatChar(consoleColumns(), RULE_CODE));
  printCentred(kTitle);
  printCentred(kTerms);
  printCentred(kLayoutLine);
  printText(repeatChar(consoleColumns(), RULE_CODE), true);
}

int runProgram(OptionTable& table, const ArgumentList& arguments) {
  programName = "Quorrin.exe";
  helpFooter = "For more information, please see the readme file.";

  registerOption(table, "-Replace", &runFlags, "1", "Always overwrite existing files");
  registerOption(table, "-Hex", &runFlags, "2", "Convert to Hex instead of Base64");
  registerOption(table, "-JavaScript", &runFlags, "4", "Write as JavaScript variables");
  registerOption(table, "-Input", &setInputMask, "SRC:Input", "File (or mask) to embed");
  registerOption(table, "-Output", &setOutputPath, "OUT:Output", "Output HTML");

  printBanner();

  if (parseCommandLine(table, arguments) == 1) return 1;
  if (outputPath.empty()) {
    printText("Output file not specified", true);
    return 1;
  }
  if (inputMask.empty()) {
    printText("No input file or mask specified", true);
    return 1;
  }
  return runEmbedding();
}

int programEntry(int argc, char** argv) {
  useSystemTerminal();
  int status = 1;
  {
    OptionTable table;
    registerOption(table, "-Usage", std::monostate{}, "0", "Show usage");
    status = runProgram(table, ArgumentList(argc, argv));
  }
  finishConsole();
  return status;
}

}  // namespace quorrin
