// The long options of the built binary: help and version alone, the strict
// status, the standard MIME table and the JSON report, read back with the
// same library and held against the page.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "e2e/workspace.h"
#include "support/case_name.h"

namespace quorrin::testing {
namespace {

using LongOptionRun = Workspace;
using Json = nlohmann::json;

// The first of --help and --version that is reached answers and ends the run, so the words after
// it do not matter: "--help -Bogus" prints the help and not a complaint, and "--version --help"
// further down prints only the version. Valid options in front, such as -Hex or an -Input with no
// -Output, must not hold the answer back.
TEST_F(LongOptionRun, HelpAndVersionAnswerAloneWithStatusZero) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--help"}, {"-Hex", "--help"}, {"--help", "-Bogus"}, {"-Input", "x", "--help", "--version"}}) {
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 0) << caseName(words);
    EXPECT_EQ(r.output.rfind("Usage: quorrin -Input MASK -Output PAGE [OPTION]...\n", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find(BANNER_TITLE), std::string::npos);
    for (const char* option : {"-Input", "-Output", "-Replace", "-Hex", "-JavaScript", "-Usage", "--mime=standard",
                               "--mime=classic", "--report=FILE", "--strict", "--stdout", "--help", "--version",
                               "--quiet", "Exit status:"}) {
      EXPECT_NE(r.output.find(option), std::string::npos) << option;
    }
    // Cuts out the last line of the help. The search starts at size - 2 to step over the final
    // newline: in "a\nb\n" it starts at index 2, finds the newline at index 1 and leaves "b\n".
    EXPECT_EQ(r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1), std::string(HELP_READ_MORE) + "\n");
  }
  const RunResult version = run({"--version", "--help"});
  EXPECT_EQ(version.status, 0);
  // Compared whole, so a banner or any extra line around the version would fail here.
  EXPECT_EQ(version.output, std::string("quorrin ") + QUORRIN_VERSION + "\n" + VERSION_LICENCE + "\n");

  // Not reached as an option: the run goes on as it always did.
  const RunResult late = run({"-Bogus", "--help"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.output.find("   Argument unknown: \"-Bogus\""), std::string::npos);
}

// One file with content and one empty file, which cannot be processed. The same masks run with and
// without --strict, so that the status differs by that option alone: "*.png" meets the failing
// file, "*.gif" matches nothing. Each run has -R because the cases share one page name.
TEST_F(LongOptionRun, StrictStatusCountsFailedFilesAndEmptyMatches) {
  write("a.png", "abc");
  write("empty.png", "");
  const struct {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"-Input", "a.png", "-Output", "page", "-R"}, 0},
      {{"-Input", "a.png", "-Output", "page", "-R", "--strict"}, 0},
      {{"-Input", "*.png", "-Output", "page", "-R"}, 0},
      {{"-Input", "*.png", "-Output", "page", "-R", "--strict"}, 1},
      {{"--strict", "-Input", "*.gif", "-Output", "page", "-R"}, 1},
      {{"-Input", "*.gif", "-Output", "page", "-R"}, 0},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.words);
    EXPECT_EQ(r.status, c.status) << caseName(c.words) << "\n" << r.output;
  }
  const RunResult echoed = run({"-Input", "a.png", "-Output", "page", "-R", "--strict", "--strict"});
  // The match runs unbroken from the heading to the first processed file, so a second echo of the
  // repeated --strict would break it.
  EXPECT_NE(echoed.output.find(":: OPTIONS\n   Always overwrite existing files\n"
                               "   Status 1 when a file fails or none matches\nProcessed a.png\n"),
            std::string::npos)
      << echoed.output;
}

// The upper-case extension of logo.SVG must find its type too, and its variable ends in lower-case
// "svg". The page is compared whole, which also fixes the order of the images, clip before logo.
TEST_F(LongOptionRun, StandardMimeTypesGiveTheRegisteredTypes) {
  write("logo.SVG", "<svg/>");
  write("clip.mp4", "m");
  RunResult r = run({"-Input", "*", "-Output", "page", "--mime=standard"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(":: OPTIONS\n   Standard MIME types\n"), std::string::npos);
  EXPECT_EQ(read("page.html"), kImageHead + imageLine("jsFileClipmp4", "data:video/mp4;base64,bQ==") +
                                   imageLine("jsFileLogosvg", "data:image/svg+xml;base64,PHN2Zy8+") + kImageFoot);

  // classic is the page as it always was; the later value counts.
  const std::string standard = read("page.html");
  r = run({"-Input", "*", "-Output", "classic", "--mime=standard", "--mime=classic"});
  ASSERT_EQ(r.status, 0);
  // Both values are echoed in the order given, unlike a repeated --strict, which is echoed once.
  EXPECT_NE(r.output.find("   Standard MIME types\n   Classic MIME types\n"), std::string::npos);
  r = run({"-Input", "*.mp4", "-Output", "plain"});
  // With no --mime at all the same file is audio/mp4, where the standard table gives video/mp4.
  EXPECT_EQ(read("plain.html"), kImageHead + imageLine("jsFileClipmp4", "data:audio/mp4;base64,bQ==") + kImageFoot);
  EXPECT_NE(read("classic.html"), standard);
}

// The URI of the page's image whose alternative text is `variable`.
std::string uriOf(const std::string& page, const std::string& variable) {
  // The closing quote after the variable is part of the searched text, so a name that only begins
  // with `variable` is not taken for it.
  const std::string lead = "<img alt=\"" + variable + "\" src=\"";
  const std::size_t at = page.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t start = at + lead.size();
  // A data URI in Base64 holds no quote, so the next one ends it. An unknown variable gave an
  // empty string above, which fails the caller's prefix check.
  return page.substr(start, page.find('"', start) - start);
}

// The files are written out of name order, while the report must list them as a.gif, b.png, c.png.
// The status stays 0 despite the failed file, since --strict is not given.
TEST_F(LongOptionRun, ReportAccountsForEveryFileInPageOrder) {
  write("b.png", "abcdef");
  write("a.gif", "xy");
  write("c.png", "");  // fails: empty
  const RunResult r = run({"-Input", "*", "-Output", "page", "--report=run.json", "--mime=standard"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("   Report to run.json\n"), std::string::npos);
  const std::string page = read("page.html");
  const Json report = Json::parse(read("run.json"));

  EXPECT_EQ(report["page"], "page.html");
  EXPECT_EQ(report["pageWritten"], true);
  EXPECT_EQ(report["status"], 0);
  EXPECT_EQ(report["options"]["input"], "*");
  EXPECT_EQ(report["options"]["mime"], "standard");
  EXPECT_EQ(report["options"]["hex"], false);
  EXPECT_GE(report["elapsedSeconds"].get<double>(), 0.0);

  const Json& files = report["files"];
  // Stops the test on a wrong count, as the entries are read by fixed index from here on.
  ASSERT_EQ(files.size(), 3u);
  const char* names[] = {"a.gif", "b.png", "c.png"};
  const std::size_t sizes[] = {2, 6, 0};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i]["name"], names[i]);
    EXPECT_EQ(files[i]["size"], sizes[i]);
  }
  std::size_t uriTotal = 0;
  // Only the first two files have an image in the page; c.png failed and is checked after the
  // loop.
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& file = files[i];
    EXPECT_EQ(file["status"], "processed");
    const std::string uri = uriOf(page, file["variable"].get<std::string>());
    EXPECT_EQ(file["uriSize"], uri.size()) << uri;
    EXPECT_EQ(uri.rfind("data:" + file["mimeType"].get<std::string>() + ";base64,", 0), 0u) << uri;
    EXPECT_FALSE(file.contains("reason"));
    // For a.gif this adds 22 characters of "data:image/gif;base64," and 4 of Base64 for its 2
    // bytes, 26 in all.
    uriTotal += uri.size();
  }
  EXPECT_EQ(files[0]["mimeType"], "image/gif");
  EXPECT_EQ(files[2]["status"], "failed");
  EXPECT_EQ(files[2]["uriSize"], 0);
  EXPECT_FALSE(files[2]["reason"].get<std::string>().empty());
  EXPECT_FALSE(files[2].contains("variable"));
  // Whole objects are compared, so a missing or additional total fails as well. The size 8 is 2 +
  // 6 + 0, and the failed file adds nothing to uriSize.
  EXPECT_EQ(report["totals"], (Json{{"files", 3}, {"processed", 2}, {"failed", 1}, {"notReached", 0}, {"size", 8},
                                     {"uriSize", uriTotal}}));
  EXPECT_EQ(report["reportVersion"], 1);
  EXPECT_FALSE(report.contains("reason"));
}

// The runs share one folder and build on each other: the page of the first is what the refused
// runs must leave untouched. These carry -R, so that the report is the reason for the refusal and
// not the existing page.
TEST_F(LongOptionRun, ReportIsPublishedWholeOrNotAtAll) {
  write("a.png", "abc");
  write("run.json", "old report");
  // An earlier report is replaced; the page is not embedded in it, nor it in the page.
  RunResult r = run({"-Input", "a.png", "-Output", "page", "--report=run.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  // The old text is not JSON, so parsing succeeds only if it was replaced entirely, and that
  // without -R.
  EXPECT_EQ(Json::parse(read("run.json"))["files"].size(), 1u);

  // A report that cannot be written stops the run before it starts: nothing
  // of it is left, the page is as it was.
  const std::string page = read("page.html");
  r = run({"-Input", "a.png", "-Output", "page", "-R", "--report=missing/run.json"});
  EXPECT_EQ(r.status, 1);
  const std::string refused = reports(r.output);
  EXPECT_EQ(refused.rfind("Unable to write missing/run.json: ", 0), 0u) << r.output;
  // The first newline is also the last character, so the refusal is exactly one line.
  EXPECT_EQ(refused.find('\n'), refused.size() - 1) << r.output;
  EXPECT_FALSE(exists("missing"));
  EXPECT_EQ(read("page.html"), page);

  // The report never takes the page's place.
  r = run({"-Input", "a.png", "-Output", "page", "-R", "--report=page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(reports(r.output), "Unable to write page.html: It is the page\n") << r.output;
  EXPECT_EQ(read("page.html"), page);

  // No matching file: a report with no files, and the status as without it.
  r = run({"-Input", "*.gif", "-Output", "page", "-R", "--report=none.json"});
  EXPECT_EQ(r.status, 0);
  const Json none = Json::parse(read("none.json"));
  EXPECT_TRUE(none["files"].empty());
  // The report is still written when nothing matches, and it is what tells that no page was.
  EXPECT_EQ(none["pageWritten"], false);
}

}  // namespace
}  // namespace quorrin::testing
