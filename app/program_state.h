#pragma once
// The program's state and the option rows that write it. runProgram owns the
// one ProgramState of a run and hands it down; nothing of it is process-wide.
//
// An option that takes a parameter is three edits: its field and its row
// here, the code that reads the field, and its test; --help, the report and
// the shell's completion take a long option from its row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/shown_name.h"
#include "options/argument_parser.h"
#include "options/long_option.h"
#include "options/option_table.h"
#include "page/page_writer.h"
#include "text/ascii_case.h"

namespace quorrin {

/// Bits of ProgramState::flags; only ever set.
inline constexpr std::int32_t FLAG_REPLACE = 1;
inline constexpr std::int32_t FLAG_HEX = 2;
inline constexpr std::int32_t FLAG_JAVASCRIPT = 4;

/// One flag option: its bit, its name and the text of its echo and its
/// usage row.
struct FlagOption {
  std::int32_t bit;
  std::string_view name;
  std::string_view description;
};

/// The flag options in the order of their rows.
inline constexpr std::array<FlagOption, 3> FLAG_OPTIONS{{
    {FLAG_REPLACE, "-Replace", "Always overwrite existing files"},
    {FLAG_HEX, "-Hex", "Convert to Hex instead of Base64"},
    {FLAG_JAVASCRIPT, "-JavaScript", "Write as JavaScript variables"},
}};

/// The page's form and encoding that the option bits choose.
inline PageOptions pageOptionsFor(std::int32_t flags) {
  PageOptions options;
  options.form = (flags & FLAG_JAVASCRIPT) != 0 ? PageForm::JavaScript : PageForm::Images;
  options.encoding = (flags & FLAG_HEX) != 0 ? UriEncoding::PercentHex : UriEncoding::Base64;
  return options;
}


/// The name and footer that the program's usage screen shows.
inline constexpr std::string_view PROGRAM_NAME = "Quorrin.exe";
inline constexpr std::string_view HELP_FOOTER = "For more information, please see the readme file.";

/// What the command line and the run decide, from start to exit.
struct ProgramState {
  std::int32_t flags = 0;   ///< FLAG_ bits: the flag options, and the answer Always
  std::string inputMask;    ///< -Input's parameter
  std::string outputPath;   ///< -Output's parameter, ".html" ensured by the parser
  std::string programName;  ///< set by runProgram for the usage screen
  std::string helpFooter;   ///< set by runProgram for the usage screen
  MimeTypes mime = MimeTypes::Classic;  ///< --mime
  std::string reportPath;               ///< --report's file; empty for none
  bool strict = false;                  ///< --strict
  bool pageToStandardOutput = false;    ///< --stdout
  bool quiet = false;                   ///< --quiet
  std::vector<std::string> includes;    ///< --include, in order
  std::vector<std::string> excludes;    ///< --exclude, in order
  bool recursive = false;               ///< --recursive
  std::string filesFrom;                ///< --files-from's file, "-" for standard input; empty for none
  bool nulEnded = false;                ///< --null
  std::uint64_t longestUri = 0;         ///< --max-uri in bytes; 0 for none
  bool classicChosen = false;           ///< --mime=classic was the last --mime: no form's default overrides it
  std::string form;                     ///< --form's value; empty: -JavaScript chooses
  std::string title;                    ///< --title; empty for none
};

/// The page's options for the whole state: the bits', the form --form
/// names, its MIME rule (the form's own unless --mime is given), its title
/// and where it goes.
inline PageOptions pageOptionsFor(const ProgramState& state) {
  PageOptions options = pageOptionsFor(state.flags);
  if (!state.form.empty()) options.form = pageFormNamed(state.form);
  options.mime = state.mime == MimeTypes::Standard || state.classicChosen ? state.mime : pageForm(options.form).mime;
  options.title = state.title;
  options.standardOutput = state.pageToStandardOutput;
  options.longestUri = state.longestUri;
  return options;
}

/// Where the page of `form` goes for -Output's `path`: a form that is no
/// HTML page takes its own suffix in place of the ".html" that the parser
/// ensures, keeping one the name has already ("icons" and "icons.css" give
/// "icons.css"). Other paths stay as they are.
inline std::string pagePathFor(const std::string& path, PageForm form) {
  constexpr std::string_view html = ".html";
  const std::string_view suffix = pageForm(form).suffix;
  if (suffix == html || path.size() < html.size() || toLowerAscii(path.substr(path.size() - html.size())) != html)
    return path;
  std::string stem = path.substr(0, path.size() - html.size());
  if (stem.size() < suffix.size() || toLowerAscii(stem.substr(stem.size() - suffix.size())) != suffix) stem += suffix;
  return stem;
}

/// The bytes a --max-uri value stands for: digits, with K, M or G after them
/// for powers of 1024, or "browser" for the 512 MiB that browsers take; 0
/// for anything else (no digits, another suffix, 0 itself, past 64 bits).
inline std::uint64_t uriLimitOf(std::string_view value) {
  if (value == "browser") return std::uint64_t{512} << 20;
  std::uint64_t number = 0;
  std::size_t digits = 0;
  for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
    const auto digit = static_cast<std::uint64_t>(value[digits] - '0');
    if (number > (UINT64_MAX - digit) / 10) return 0;
    number = number * 10 + digit;
  }
  if (digits == 0) return 0;
  const std::string_view suffix = value.substr(digits);
  unsigned shift = 0;
  if (suffix == "K" || suffix == "k") {
    shift = 10;
  } else if (suffix == "M" || suffix == "m") {
    shift = 20;
  } else if (suffix == "G" || suffix == "g") {
    shift = 30;
  } else if (!suffix.empty()) {
    return 0;
  }
  if (number > (UINT64_MAX >> shift)) return 0;
  return number << shift;
}

/// What --mime's help says of the forms whose default `mime` is:
/// " (the default)" for all, " (the default of css and json)" for some.
inline std::string mimeDefaultOf(MimeTypes mime) {
  std::vector<std::string_view> forms;
  for (std::size_t f = 0; f < static_cast<std::size_t>(PageForm::Count); ++f) {
    const PageFormSpec& spec = pageForm(static_cast<PageForm>(f));
    if (spec.mime == mime) forms.push_back(spec.name);
  }
  if (forms.empty()) return {};
  if (forms.size() == static_cast<std::size_t>(PageForm::Count)) return " (the default)";
  std::string text = " (the default of ";
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (i > 0) text += i + 1 == forms.size() ? " and " : ", ";
    text += forms[i];
  }
  return text + ")";
}

/// The long options that act before the run starts: the three that answer
/// alone, and the one that takes standard output from the console.
inline constexpr std::string_view HELP_OPTION = "--help";
inline constexpr std::string_view VERSION_OPTION = "--version";
inline constexpr std::string_view LIST_LONG_OPTIONS_OPTION = "--list-long-options";
inline constexpr std::string_view STDOUT_OPTION = "--stdout";
/// Known before the banner too, which it leaves out.
inline constexpr std::string_view QUIET_OPTION = "--quiet";
/// Known before the console starts: a list on standard input leaves the
/// keys to the terminal.
inline constexpr std::string_view FILES_FROM_OPTION = "--files-from";
/// The two whose meaning rests on another: --null needs --files-from, and
/// --recursive walks the folders that --files-from takes the place of.
inline constexpr std::string_view NULL_OPTION = "--null";
inline constexpr std::string_view RECURSIVE_OPTION = "--recursive";
/// Whose value -JavaScript must agree with.
inline constexpr std::string_view FORM_OPTION = "--form";

/// The long options, writing into `state`, in the order of --help; each row
/// also gives its help text, how a shell completes its value and what the
/// report says of it. --help, --version and the hidden listing for the
/// shell's completion apply nothing here: runProgram acts on them before the
/// banner. --report takes "-" for standard output, except where the page
/// goes there: runProgram sets pageToStandardOutput before the parse when
/// --stdout is ahead.
inline LongOptions programLongOptions(ProgramState& state) {
  LongOptions options;
  options.push_back(LongOption{
      .name = "--mime",
      .valueLabel = "standard|classic",
      .values = {"standard", "classic"},
      .apply =
          [&state](std::string_view value) {
            state.mime = value == "standard" ? MimeTypes::Standard : MimeTypes::Classic;
            state.classicChosen = state.mime == MimeTypes::Classic;
            return value == "standard" ? std::string("Standard MIME types") : std::string("Classic MIME types");
          },
      .help = {"MIME types from the built-in table of registered types" + mimeDefaultOf(MimeTypes::Standard),
               "MIME types by the program's own rule" + mimeDefaultOf(MimeTypes::Classic)},
      .report =
          [&state] {
            const bool standard = pageOptionsFor(state).mime == MimeTypes::Standard;
            return ReportedValue(std::string(standard ? "standard" : "classic"));
          },
  });
  options.push_back(LongOption{
      .name = "--report",
      .valueLabel = "FILE",
      .apply =
          [&state](std::string_view value) {
            state.reportPath = std::string(value);
            return "Report to " + (value == "-" ? std::string("standard output") : shownName(state.reportPath));
          },
      .help = {"write a JSON report of the run to FILE (- for standard output)"},
      .completion = ValueCompletion::Files,
      .accepts = [&state](std::string_view value) { return value != "-" || !state.pageToStandardOutput; },
  });
  options.push_back(LongOption{
      .name = "--strict",
      .apply =
          [&state](std::string_view) {
            state.strict = true;
            return std::string("Status 1 when a file fails or none matches");
          },
      .help = {"exit status 1 when a file fails or no file matches"},
      .report = [&state] { return ReportedValue(state.strict); },
  });
  options.push_back(LongOption{
      .name = std::string(STDOUT_OPTION),
      .apply =
          [&state](std::string_view) {
            state.pageToStandardOutput = true;
            return std::string("Page to standard output");
          },
      .help = {"write the page to standard output, messages to standard error; -Output is not needed, no prompt"},
      .report = [&state] { return ReportedValue(state.pageToStandardOutput); },
  });
  options.push_back(LongOption{
      .name = std::string(QUIET_OPTION),
      .apply =
          [&state](std::string_view) {
            state.quiet = true;
            return std::string();
          },
      .help = {"no banner, no echo of the options, no \"Processed\" lines: only failures, the prompt and complaints"},
      .report = [&state] { return ReportedValue(state.quiet); },
  });
  // The options that choose the files: in the report only where given, so
  // that a report without them is the report it was.
  options.push_back(LongOption{
      .name = "--include",
      .valueLabel = "PATTERN",
      .apply =
          [&state](std::string_view value) {
            state.includes.emplace_back(value);
            return "Include " + shownName(value);
          },
      .help = {"also the files that PATTERN takes (a glob: * ? [a-z], **/ for any folders, dir/ for all below); "
               "with one, -Input may be left out; may be given again"},
      .report = [&state] { return state.includes.empty() ? ReportedValue() : ReportedValue(state.includes); },
  });
  options.push_back(LongOption{
      .name = "--exclude",
      .valueLabel = "PATTERN",
      .apply =
          [&state](std::string_view value) {
            state.excludes.emplace_back(value);
            return "Exclude " + shownName(value);
          },
      .help = {"leave out the files that PATTERN takes; may be given again"},
      .report = [&state] { return state.excludes.empty() ? ReportedValue() : ReportedValue(state.excludes); },
  });
  options.push_back(LongOption{
      .name = std::string(RECURSIVE_OPTION),
      .apply =
          [&state](std::string_view) {
            state.recursive = true;
            return std::string("Files of the subfolders too");
          },
      .help = {"the files of the subfolders too, named by their paths"},
      .report = [&state] { return state.recursive ? ReportedValue(true) : ReportedValue(); },
  });
  options.push_back(LongOption{
      .name = std::string(FILES_FROM_OPTION),
      .valueLabel = "FILE",
      .apply =
          [&state](std::string_view value) {
            state.filesFrom = std::string(value);
            return value == "-" ? std::string("Files named on standard input") : "Files named in " + shownName(value);
          },
      .help = {"the files named in FILE (- for standard input), one a line, in place of the listing; "
               "-Input may be left out"},
      .completion = ValueCompletion::Files,
      .report = [&state] { return state.filesFrom.empty() ? ReportedValue() : ReportedValue(state.filesFrom); },
  });
  options.push_back(LongOption{
      .name = std::string(NULL_OPTION),
      .apply =
          [&state](std::string_view) {
            state.nulEnded = true;
            return std::string("Names ended by NUL");
          },
      .help = {"with --files-from: each name ends with a NUL byte"},
      .report = [&state] { return state.nulEnded ? ReportedValue(true) : ReportedValue(); },
  });
  options.push_back(LongOption{
      .name = "--max-uri",
      .valueLabel = "SIZE",
      .apply =
          [&state](std::string_view value) {
            state.longestUri = uriLimitOf(value);
            return "URIs of at most " + std::to_string(state.longestUri) + " bytes";
          },
      .help = {"leave out a file whose URI would pass SIZE bytes (K, M, G: times 1024; browser: 512 MiB)"},
      .report = [&state] { return state.longestUri == 0 ? ReportedValue() : ReportedValue(state.longestUri); },
      .accepts = [](std::string_view value) { return uriLimitOf(value) != 0; },
  });
  // The page's form and title: in the report only where given.
  LongOption form{
      .name = std::string(FORM_OPTION),
      .valueLabel = "NAME",
      .apply =
          [&state](std::string_view value) {
            state.form = std::string(value);
            return "Page form " + state.form;
          },
      .report = [&state] { return state.form.empty() ? ReportedValue() : ReportedValue(state.form); },
  };
  for (std::size_t f = 0; f < static_cast<std::size_t>(PageForm::Count); ++f) {
    const PageFormSpec& spec = pageForm(static_cast<PageForm>(f));
    form.values.emplace_back(spec.name);
    form.help.emplace_back(spec.description);
  }
  options.push_back(std::move(form));
  options.push_back(LongOption{
      .name = "--title",
      .valueLabel = "TEXT",
      .apply =
          [&state](std::string_view value) {
            state.title = std::string(value);
            return "Title " + shownName(value);
          },
      .help = {"the page's title, in its head (css and json have none)"},
      .report = [&state] { return state.title.empty() ? ReportedValue() : ReportedValue(state.title); },
  });
  options.push_back(LongOption{.name = std::string(HELP_OPTION), .help = {"show this help and exit"}});
  options.push_back(LongOption{.name = std::string(VERSION_OPTION), .help = {"show the version and exit"}});
  options.push_back(LongOption{.name = std::string(LIST_LONG_OPTIONS_OPTION), .hidden = true});
  return options;
}

/// The two handlers: keep a copy of parameter 1, replacing an earlier one.
inline void setInputMask(ProgramState& state, const std::vector<std::string>& parameters) {
  if (!parameters.empty()) state.inputMask = parameters.front();
}
inline void setOutputPath(ProgramState& state, const std::vector<std::string>& parameters) {
  if (!parameters.empty()) state.outputPath = parameters.front();
}

/// Registers -Usage, the flag options, -Input and -Output, in that order,
/// writing into `state`, which must outlive the table's use. False when a
/// row cannot be registered.
[[nodiscard]] inline bool registerProgramOptions(OptionTable& table, ProgramState& state) {
  if (!registerOption(table, "-Usage", std::monostate{}, "0", "Show usage")) return false;
  for (const FlagOption& flag : FLAG_OPTIONS) {
    if (!registerOption(table, flag.name, &state.flags, std::to_string(flag.bit), flag.description)) return false;
  }
  const auto into = [&state](void (*handler)(ProgramState&, const std::vector<std::string>&)) {
    return OptionHandler{[&state, handler](const std::vector<std::string>& parameters) { handler(state, parameters); }};
  };
  return registerOption(table, "-Input", into(setInputMask), "SRC:Input", "File (or mask) to embed") &&
         registerOption(table, "-Output", into(setOutputPath), "OUT:Output", "Output HTML");
}

}  // namespace quorrin
