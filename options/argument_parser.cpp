#include "options/argument_parser.h"

#include "console/console.h"
#include "console/shown_name.h"
#include "options/help_screens.h"
#include "text/ascii_case.h"

namespace quorrin {

namespace {

constexpr std::string_view OUTPUT_CODES = "*OUT*";
constexpr std::string_view HTML_SUFFIX = ".html";

/// The first entry that `key` (trimmed, lower-cased) names, or the table's size.
/// An empty key names nothing: a blank argument must not select the open slot
/// or an option whose name has no capitals (an empty short form).
std::size_t findEntry(const OptionTable& table, std::string_view key) {
  if (key.empty()) return table.entries.size();
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    const OptionEntry& entry = table.entries[index];
    if (toLowerAscii(entry.name) == key || toLowerAscii(entry.shortName) == key) {
      return index;
    }
  }
  return table.entries.size();
}

void printQuotedLine(std::string_view lead, std::string_view argument) {
  std::string line;
  line.reserve(lead.size() + argument.size() + 1);
  // A word may be a file's name that the shell's wildcard put there.
  line.append(lead).append(shownName(argument)).append("\"");
  printText(line, true);
}

bool namesOutput(std::string_view code) {
  return !code.empty() && OUTPUT_CODES.find(code) != std::string_view::npos;
}

bool endsInHtml(std::string_view parameter) {
  return parameter.size() >= HTML_SUFFIX.size() &&
         toLowerAscii(parameter.substr(parameter.size() - HTML_SUFFIX.size())) == HTML_SUFFIX;
}

}  // namespace

std::vector<std::string> mapParameters(std::string_view pattern,
                                       const std::vector<std::string>& parameters) {
  std::vector<std::string> mapped;
  mapped.reserve(parameters.size());
  std::size_t position = 0;
  for (const std::string& parameter : parameters) {
    const std::string code = toUpperAscii(patternTokenCode(nextPatternToken(pattern, position)));
    if (namesOutput(code) && !endsInHtml(parameter)) {
      mapped.push_back(parameter + std::string(HTML_SUFFIX));
    } else {
      mapped.push_back(parameter);
    }
  }
  return mapped;
}

int parseCommandLine(OptionTable& table, const ArgumentList& arguments, const UsageTexts& texts) {
  if (!arguments.at(1).empty()) printText(":: Parsing command line parameters", true);

  bool flagEchoed = false;
  std::size_t i = 1;
  while (!arguments.at(i).empty()) {
    const std::string& argument = arguments.at(i);
    const std::size_t index = findEntry(table, toLowerAscii(trimSpaces(argument)));
    if (index == table.entries.size()) {
      printQuotedLine(argument.front() == '-' ? "   Argument unknown: \""
                                              : "   Lonely parameter: \"",
                      argument);
      return 1;
    }

    OptionEntry& entry = table.entries[index];
    if (entry.isHandlerOption()) {
      std::vector<std::string> parameters;
      for (std::int32_t k = 0; k < entry.valueOrCount; ++k) {
        ++i;
        if (arguments.at(i).empty()) {
          printText("   Missing parameters: ");
          printOptionSyntax(table, index);
          return 1;
        }
        parameters.push_back(arguments.at(i));
      }
      entry.handler(mapParameters(entry.parameterPattern, parameters));
    } else if (entry.isFlagOption()) {
      if (entry.used == 0) {
        *entry.flagTarget |= entry.valueOrCount;
        entry.used = 1;
        if (!flagEchoed) {
          printText(":: OPTIONS", true);
          flagEchoed = true;
        }
        printText("   " + entry.description, true);
      }
    } else {
      if (i == 1) {
        showUsage(table, texts);
        return 1;
      }
      return 0;
    }
    ++i;
  }

  if (i == 1) {
    showUsage(table, texts);
    return 1;
  }
  return 0;
}

}  // namespace quorrin
