#include "app/program.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents.h"
#include "app/embedding_run.h"
#include "app/program_state.h"
#include "console/console.h"
#include "files/output_file.h"
#include "system/standard_streams.h"
#include "system/termination.h"

namespace quorrin {
namespace {

constexpr std::string_view kTitle = "Quorrin    Version 0.1    2015";
constexpr std::string_view kTerms = "Free software under the MIT License; see the LICENSE file.";
constexpr std::string_view kLayoutLine =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

// The answer to --help: what the program does, every option, the statuses
// and where to read more; plain lines for a pipe or a pager. The long
// options' lines come from their rows, between these two parts.
constexpr std::string_view kHelpHead[] = {
    "Usage: quorrin -Input MASK -Output PAGE [OPTION]...",
    "       quorrin -Input MASK --stdout [OPTION]...",
    "Embeds the files of the current directory that match MASK into one HTML page,",
    "each whole as a data: URI: one image per file, or one JavaScript variable.",
    "",
    "  -Input MASK, -I MASK    the file name or wildcard mask (* and ?) of the files",
    "  -Output PAGE, -O PAGE   the page to write; \".html\" is added when missing",
    "  -Replace, -R            replace an existing page without asking",
    "  -Hex, -H                encode as percent-hex instead of Base64",
    "  -JavaScript, -JS        one JavaScript variable per file instead of an image",
    "  -Usage, -U              show the usage screen and wait for a key",
};
constexpr std::string_view kHelpTail[] = {
    "",
    "Options of one dash match in any letter case and by their capital letters",
    "(-JS); long options match exactly and may stand anywhere an option can.",
    "",
    "Exit status:",
    "  0  the page was written, or no file matched the mask",
    "  1  the command line was refused or incomplete, the replacement was declined,",
    "     the directory or a list of names could not be read or the page or report",
    "     not written; with --strict also when a file failed or no file matched, or",
    "     a folder below could not be listed",
    "",
};

void printHelp(const LongOptions& longOptions) {
  for (std::string_view line : kHelpHead) printText(line, true);
  for (const std::string& line : longOptionHelpLines(longOptions)) printText(line, true);
  for (std::string_view line : kHelpTail) printText(line, true);
  printText(readMoreLine(), true);
}

void printVersion() {
  printText("quorrin " QUORRIN_VERSION, true);
  printText(licenceLine(), true);
}

// The long options that the parse of `arguments` will reach, known before
// anything is printed: the parse itself comes after the banner.
std::vector<ReachedLongOption> longOptionsAhead(const ArgumentList& arguments) {
  ProgramState scratch;
  OptionTable table;
  if (!registerProgramOptions(table, scratch)) return {};
  return reachedLongOptions(table, arguments, programLongOptions(scratch));
}

bool reaches(const std::vector<ReachedLongOption>& reached, std::string_view name) {
  for (const ReachedLongOption& option : reached) {
    if (option.name == name) return true;
  }
  return false;
}

// The value of the last `name` reached, the one the parse keeps; empty when
// none is.
std::string reachedValue(const std::vector<ReachedLongOption>& reached, std::string_view name) {
  std::string value;
  for (const ReachedLongOption& option : reached)
    if (option.name == name) value = option.value;
  return value;
}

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
  const LongOptions longOptions = programLongOptions(state);

  // --help, --version and the listing answer alone: no banner, no key wait.
  const std::vector<ReachedLongOption> ahead = reachedLongOptions(table, arguments, longOptions);
  for (const ReachedLongOption& option : ahead) {
    if (option.name == HELP_OPTION) {
      printHelp(longOptions);
      return 0;
    }
    if (option.name == VERSION_OPTION) {
      printVersion();
      return 0;
    }
    if (option.name == LIST_LONG_OPTIONS_OPTION) {
      for (const std::string& line : longOptionListing(longOptions)) printText(line, true);
      return 0;
    }
  }

  {
    // The banner and the parser's lines go out together: nothing among them
    // blocks but the usage screen's key wait, which hands them over first.
    const ConsoleBurst burst;
    const bool quiet = reaches(ahead, QUIET_OPTION);
    if (!quiet) printBanner();
    // "-" is then no report's name: the page takes standard output.
    state.pageToStandardOutput = reaches(ahead, STDOUT_OPTION);
    if (parseCommandLine(table, arguments, UsageTexts{state.programName, state.helpFooter}, longOptions, !quiet) == 1)
      return 1;
    // Options that mean nothing without another, or beside it, are refused
    // as a value they do not take would be.
    const bool lonelyNull = state.nulEnded && state.filesFrom.empty();
    if (lonelyNull || (state.recursive && !state.filesFrom.empty())) {
      printText("   Argument unknown: \"" + std::string(lonelyNull ? NULL_OPTION : RECURSIVE_OPTION) + "\"", true);
      return 1;
    }
    if (!state.form.empty() && (state.flags & FLAG_JAVASCRIPT) != 0 &&
        pageFormNamed(state.form) != PageForm::JavaScript) {
      printText("   Argument unknown: \"" + std::string(FORM_OPTION) + "=" + state.form + "\"", true);
      return 1;
    }
    state.outputPath = pagePathFor(state.outputPath, pageOptionsFor(state).form);
    if (state.outputPath.empty() && !state.pageToStandardOutput) {
      printText("Output file not specified", true);
      return 1;
    }
    // Include patterns and a list of names choose files without a mask.
    if (state.inputMask.empty() && state.includes.empty() && state.filesFrom.empty()) {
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
    // Before anything is opened: a closed stream's number taken by the page
    // would get the console's lines.
    openClosedStandardStreams();
    // The page on standard output takes that stream before the console
    // starts, so every console line goes to standard error from the first;
    // a closed pipe then fails a write instead of killing the run unheard.
    const std::vector<ReachedLongOption> ahead = longOptionsAhead(ArgumentList(argc, argv));
    const bool answersAlone =
        reaches(ahead, HELP_OPTION) || reaches(ahead, VERSION_OPTION) || reaches(ahead, LIST_LONG_OPTIONS_OPTION);
    if (reaches(ahead, STDOUT_OPTION) && !answersAlone) {
      keepBrokenPipesFromKilling();
      if (!setStandardOutputAside()) return 1;
    }
    // A list of names on standard input leaves the keys to the terminal.
    useSystemTerminal(reachedValue(ahead, FILES_FROM_OPTION) == "-" && !answersAlone ? KeySource::ControllingTerminal
                                                                                       : KeySource::StandardInput);
  } catch (const std::exception&) {
    return 1;  // no console can be had: nothing can be said either
  }
  return runEntry(argc, argv);
}

}  // namespace quorrin
