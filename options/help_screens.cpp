#include "options/help_screens.h"

#include <algorithm>
#include <climits>

#include "console/console.h"
#include "text/ascii_case.h"

namespace quorrin {

namespace {

constexpr int COLOR_PLAIN = 7;
constexpr int COLOR_LABEL = 8;
constexpr int COLOR_BRIGHT = 15;

/// Characters that upper-casing leaves unchanged (those of the short form) in
/// bright white, the others in light grey. Runs of one colour go out together.
void printNameInColor(std::string_view name) {
  std::size_t start = 0;
  while (start < name.size()) {
    const bool bright = name[start] < 'a' || name[start] > 'z';
    std::size_t end = start + 1;
    while (end < name.size() && (name[end] < 'a' || name[end] > 'z') == bright) ++end;
    setTextColor(bright ? COLOR_BRIGHT : COLOR_PLAIN);
    printText(name.substr(start, end - start));
    start = end;
  }
}

/// " <label>" per parameter of a handler option, in dark grey.
void printParameterPart(const OptionEntry& entry) {
  if (!entry.isHandlerOption()) return;
  setTextColor(COLOR_LABEL);
  std::string part;
  std::size_t position = 0;
  for (std::int32_t k = 0; k < entry.valueOrCount; ++k) {
    part.append(" <").append(patternTokenLabel(nextPatternToken(entry.parameterPattern, position))).append(">");
  }
  printText(part);
}

/// Columns an entry claims for its name and parameters: a parameter counts
/// as its whole token, so descriptions line up the same for every row.
long long entryWidth(const OptionEntry& entry) {
  long long width = static_cast<long long>(entry.name.size());
  if (entry.isHandlerOption()) {
    width += static_cast<long long>(entry.parameterPattern.size()) + 1 - entry.valueOrCount;
  }
  return width;
}

}  // namespace

void printOptionSyntax(const OptionTable& table, std::size_t index) {
  setTextColor(COLOR_PLAIN);
  printText("\"");
  if (index < table.entries.size()) {
    const OptionEntry& entry = table.entries[index];
    printNameInColor(entry.name);
    printParameterPart(entry);
    setTextColor(COLOR_PLAIN);
  }
  printText("\"", true);
}

void showUsage(const OptionTable& table, const UsageTexts& texts) {
  printText("Syntax: " + toUpperAscii(texts.programName) + " [Commands]", true);

  long long widest = 0;
  for (const OptionEntry& entry : table.entries) widest = std::max(widest, entryWidth(entry));
  const int column = static_cast<int>(std::min<long long>(widest + 4, INT_MAX));

  for (const OptionEntry& entry : table.entries) {
    if (entry.name.empty()) continue;
    printText("   ");
    printNameInColor(entry.name);
    printParameterPart(entry);
    setTextColor(COLOR_BRIGHT);
    tabToColumn(column);
    printText(entry.description, true);
  }

  setTextColor(COLOR_PLAIN);
  if (!texts.footer.empty()) {
    printLineEnd();
    printText(texts.footer, true);
  }
  waitKey();
}

}  // namespace quorrin
