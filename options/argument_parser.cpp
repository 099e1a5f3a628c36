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

namespace {

/// The long option that `argument` names, and its value: "--name" exactly,
/// or "--name=value" for one that takes a value ("--name" alone then has
/// an empty value, which no option accepts). Null when none does.
const LongOption* findLongOption(const LongOptions& options, std::string_view argument, std::string_view& value) {
  if (argument.substr(0, 2) != "--") return nullptr;
  const std::size_t equals = argument.find('=');
  const std::string_view name = argument.substr(0, equals);
  for (const LongOption& option : options) {
    if (option.name != name) continue;
    if (option.valueLabel.empty() && equals != std::string_view::npos) return nullptr;
    value = equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    return &option;
  }
  return nullptr;
}

bool acceptsValue(const LongOption& option, std::string_view value) {
  if (option.valueLabel.empty()) return true;
  if (value.empty()) return false;
  if (option.accepts && !option.accepts(value)) return false;
  if (option.values.empty()) return true;
  for (const std::string& allowed : option.values) {
    if (allowed == value) return true;
  }
  return false;
}

// One walk over the arguments for both uses: with `applyTo` (the same table)
// it prints, applies and echoes; without, it only collects the long options
// it reaches, so that what it finds is exactly what the parse acts on.
int walkCommandLine(const OptionTable& table, OptionTable* applyTo, const ArgumentList& arguments,
                    const UsageTexts& texts, const LongOptions& longOptions, std::vector<ReachedLongOption>* reached,
                    bool echoes) {
  const bool apply = applyTo != nullptr;
  if (apply && echoes && !arguments.at(1).empty()) printText(":: Parsing command line parameters", true);

  bool flagEchoed = false;
  const auto echo = [&flagEchoed, echoes](std::string_view text) {
    if (!echoes) return;
    if (!flagEchoed) {
      printText(":: OPTIONS", true);
      flagEchoed = true;
    }
    printText("   " + std::string(text), true);
  };
  std::vector<bool> longUsed(longOptions.size(), false);

  std::size_t i = 1;
  while (!arguments.at(i).empty()) {
    const std::string& argument = arguments.at(i);

    std::string_view value;
    if (const LongOption* option = findLongOption(longOptions, argument, value)) {
      // A missing or refused value leaves the argument unknown, as every
      // argument of two dashes was before long options existed.
      if (!acceptsValue(*option, value)) {
        if (apply) printQuotedLine("   Argument unknown: \"", argument);
        return 1;
      }
      const std::size_t at = static_cast<std::size_t>(option - longOptions.data());
      if (apply) {
        const std::string text = option->apply ? option->apply(value) : std::string();
        // A plain long option is echoed once, as a flag is; one with a value
        // every time, since the later value is the one that counts.
        if (!text.empty() && (!longUsed[at] || !option->valueLabel.empty())) echo(text);
      } else if (reached != nullptr) {
        reached->push_back(ReachedLongOption{option->name, std::string(value)});
      }
      longUsed[at] = true;
      ++i;
      continue;
    }

    const std::size_t index = findEntry(table, toLowerAscii(trimSpaces(argument)));
    if (index == table.entries.size()) {
      if (apply) {
        printQuotedLine(argument.front() == '-' ? "   Argument unknown: \""
                                                : "   Lonely parameter: \"",
                        argument);
      }
      return 1;
    }

    const OptionEntry& entry = table.entries[index];
    if (entry.isHandlerOption()) {
      std::vector<std::string> parameters;
      for (std::int32_t k = 0; k < entry.valueOrCount; ++k) {
        ++i;
        if (arguments.at(i).empty()) {
          if (apply) {
            printText("   Missing parameters: ");
            printOptionSyntax(table, index);
          }
          return 1;
        }
        if (apply) parameters.push_back(arguments.at(i));
      }
      if (apply) entry.handler(mapParameters(entry.parameterPattern, parameters));
    } else if (entry.isFlagOption()) {
      if (apply && entry.used == 0) {
        *entry.flagTarget |= entry.valueOrCount;
        applyTo->entries[index].used = 1;
        echo(entry.description);
      }
    } else {
      if (i == 1) {
        if (apply) showUsage(table, texts);
        return 1;
      }
      return 0;
    }
    ++i;
  }

  if (i == 1) {
    if (apply) showUsage(table, texts);
    return 1;
  }
  return 0;
}

}  // namespace

int parseCommandLine(OptionTable& table, const ArgumentList& arguments, const UsageTexts& texts,
                     const LongOptions& longOptions, bool echo) {
  return walkCommandLine(table, &table, arguments, texts, longOptions, nullptr, echo);
}

std::vector<ReachedLongOption> reachedLongOptions(const OptionTable& table, const ArgumentList& arguments,
                                                  const LongOptions& longOptions) {
  std::vector<ReachedLongOption> reached;
  walkCommandLine(table, nullptr, arguments, UsageTexts{}, longOptions, &reached, false);
  return reached;
}

}  // namespace quorrin
