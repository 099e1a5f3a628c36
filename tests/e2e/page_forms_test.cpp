// The page's form and title as the built binary takes them: --form by the
// names of the form table, -JavaScript agreeing with it, --title escaped in
// the head of each form, and both in the report only where given.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/workspace.h"
#include "support/case_name.h"

namespace quorrin::testing {
namespace {

using PageFormRun = Workspace;
using Json = nlohmann::json;

// The list is taken by value, so the caller's words stay as they were. The extra words go at the
// end in their own order, which matters where a later option overrides an earlier one.
std::vector<std::string> withWords(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST_F(PageFormRun, TheFormsOfTodayByNameAreTheirPagesByteForByte) {
  write("a.png", "abc");
  write("b b.gif", "xy");
  // The expected names drop the dot and the space and capitalise the first letter: "b b.gif" gives
  // jsFileBbgif. Its two bytes "xy" need one "=" of padding, while the three of "abc" need none.
  const std::string images = kImageHead + imageLine("jsFileApng", "data:image/png;base64,YWJj") +
                             imageLine("jsFileBbgif", "data:image/gif;base64,eHk=") + kImageFoot;
  const std::string script = kScriptHead + scriptLine("jsFileApng", "data:image/png;base64,YWJj") +
                             scriptLine("jsFileBbgif", "data:image/gif;base64,eHk=") + kScriptFoot;
  const struct {
    std::vector<std::string> more;
    // A reference to one of the two strings above, which must outlive the table.
    const std::string& page;
  } cases[] = {
      {{}, images},
      {{"--form=images"}, images},
      {{"--form=javascript", "--form=images"}, images},
      {{"-JavaScript"}, script},
      {{"--form=javascript"}, script},
      {{"-JS", "--form=javascript"}, script},
      {{"--form=images", "--form=javascript", "-JavaScript"}, script},
  };
  for (const auto& c : cases) {
    // From the second case on, page.html of the case before lies in the directory that "*" selects
    // from. The expected pages hold no line for it, and -R lets it be overwritten.
    const std::vector<std::string> words = withWords({"-Input", "*", "-Output", "page", "-R"}, c.more);
    const RunResult r = run(words);
    // Checked before the page is read: after a failed run, page.html could still be the one from
    // the case before.
    ASSERT_EQ(r.status, 0) << caseName(words) << "\n" << r.output;
    EXPECT_EQ(read("page.html"), c.page) << caseName(words);
  }
  const RunResult echoed = run({"-Input", "a.png", "-Output", "page", "-R", "--form=javascript"});
  EXPECT_NE(echoed.output.find(":: OPTIONS\n   Always overwrite existing files\n   Page form javascript\n"),
            std::string::npos)
      << echoed.output;
}

// Where the two options disagree, the message names the --form word, whichever came first. Among
// several --form words the last one counts, so javascript followed by images still clashes with
// -JavaScript. Form names are matched with their case, and an empty or absent value is refused
// too.
TEST_F(PageFormRun, AFormThatIsNoneOrDisagreesWithJavaScriptIsRefusedAsABadValue) {
  write("a.png", "abc");
  const struct {
    std::vector<std::string> more;
    std::string refused;
  } cases[] = {
      {{"-JavaScript", "--form=images"}, "--form=images"},
      {{"--form=images", "-js"}, "--form=images"},
      {{"--form=javascript", "--form=images", "-JavaScript"}, "--form=images"},
      {{"--form=bogus"}, "--form=bogus"},
      {{"--form=Images"}, "--form=Images"},
      {{"--form="}, "--form="},
      {{"--form"}, "--form"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> words = withWords({"-Input", "a.png", "-Output", "page"}, c.more);
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 1) << caseName(words);
    EXPECT_NE(r.output.find("   Argument unknown: \"" + c.refused + "\"\n"), std::string::npos)
        << caseName(words) << "\n" << r.output;
    // No case may leave a page behind, so this check also holds for the next case, and the runs
    // need no -R.
    EXPECT_FALSE(exists("page.html")) << caseName(words);
  }
}

TEST_F(PageFormRun, ATitleIsTheFirstLineOfTheHeadEscapedForHtml) {
  write("a.png", "abc");
  const std::string line = imageLine("jsFileApng", "data:image/png;base64,YWJj");
  // These 18 bytes must open both kImageHead and kScriptHead. The checks below cut that many from
  // each head and put the title line in between.
  const std::string head = "<html>\r\n  <head>\r\n";
  // Each of the five characters & < > " ' becomes an entity, so a title cannot close its own
  // element. Bytes above 0x7F pass through unchanged.
  const struct {
    std::string title;
    std::string escaped;
  } titles[] = {
      {"Holiday 2026", "Holiday 2026"},
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;"},
      {"</title><script>alert(1)</script>", "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x80\xAE", "\xC3\xA9t\xC3\xA9 \xE2\x80\xAE"},
  };
  for (const auto& t : titles) {
    const std::string title = "    <title>" + t.escaped + "</title>\r\n";
    RunResult r = run({"-Input", "a.png", "-Output", "page", "-R", "--title=" + t.title});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read("page.html"), head + title + kImageHead.substr(head.size()) + line + kImageFoot) << t.title;
    r = run({"-Input", "a.png", "-Output", "page", "-R", "-JavaScript", "--title=" + t.title});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read("page.html"), head + title + kScriptHead.substr(head.size()) +
                                     scriptLine("jsFileApng", "data:image/png;base64,YWJj") + kScriptFoot)
        << t.title;
  }
  // The echo shows the title as any name is shown: nothing in it acts on the terminal.
  const RunResult echoed = run({"-Input", "a.png", "-Output", "page", "-R", "--title=a\nb\x1b[2J"});
  // The newline and the escape byte each turn into one "?". The "[2J" behind the escape stays, as
  // plain text.
  EXPECT_NE(echoed.output.find("\n   Title a?b?[2J\n"), std::string::npos) << echoed.output;
  // An empty title is refused instead of giving an empty title element.
  EXPECT_EQ(run({"-Input", "a.png", "-Output", "page", "-R", "--title="}).status, 1);
}

TEST_F(PageFormRun, TheReportNamesTheFormAndTitleOnlyWhereGiven) {
  write("a.png", "abc");
  RunResult r = run({"-Input", "a.png", "-Output", "page", "--report=plain.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  const Json plain = Json::parse(read("plain.json"))["options"];
  EXPECT_FALSE(plain.contains("form"));
  EXPECT_FALSE(plain.contains("title"));
  // This also proves that "options" was there: contains() returns false on a null value as well,
  // so the two checks above would pass without it.
  EXPECT_EQ(plain["mime"], "classic");

  // The first run left page.html behind, hence -R. The quotes in the title must be escaped in the
  // report, or parsing it would fail.
  r = run({"-Input", "a.png", "-Output", "page", "-R", "--report=given.json", "--form=javascript", "--title=T \"1\""});
  ASSERT_EQ(r.status, 0) << r.output;
  const Json given = Json::parse(read("given.json"))["options"];
  EXPECT_EQ(given["form"], "javascript");
  EXPECT_EQ(given["title"], "T \"1\"");
  EXPECT_EQ(given["mime"], "classic");
}

// A style sheet or an object is not an HTML page: its file takes its own suffix.
TEST_F(PageFormRun, TheCssAndJsonFormsWriteTheirOwnKindOfFile) {
  write("a.png", "abc");
  // A suffix that fits the form is kept as typed, even icons.CSS, and .html gives way to .css. The
  // suffix of another form counts as part of the name: data.css as json becomes data.css.json.
  const struct {
    std::string output;
    std::string form;
    std::string written;
  } cases[] = {
      {"icons", "css", "icons.css"},       {"icons.css", "css", "icons.css"},  {"icons.CSS", "css", "icons.CSS"},
      {"icons.html", "css", "icons.css"},  {"data", "json", "data.json"},      {"data.json", "json", "data.json"},
      {"data.css", "json", "data.css.json"}, {"page", "images", "page.html"}, {"page.css", "javascript", "page.css.html"},
  };
  for (const auto& c : cases) {
    const RunResult r = run({"-Input", "a.png", "-Output", c.output, "--form=" + c.form, "--report=r.json"});
    ASSERT_EQ(r.status, 0) << c.output << "\n" << r.output;
    EXPECT_TRUE(exists(c.written)) << c.output << " as " << c.form;
    EXPECT_EQ(Json::parse(read("r.json"))["page"], c.written);
    // Several cases write the same name, icons.css three times. Without the removal, exists()
    // could pass on an old file, and these runs give no -R to overwrite it.
    std::filesystem::remove(path(c.written));
  }
}

TEST_F(PageFormRun, TheCssAndJsonFormsTakeTheStandardTypesUnlessClassicIsGiven) {
  write("logo.svg", "<svg/>");
  // The six bytes of the file make eight Base64 characters without padding, so the two texts
  // differ only in their type.
  const std::string standard = "data:image/svg+xml;base64,PHN2Zy8+";
  const std::string classic = "data:text/html;base64,PHN2Zy8+";
  // Where --mime is given twice, the last one wins. The type is both the value expected in the
  // report and the choice between the two URIs.
  const struct {
    std::vector<std::string> more;
    std::string type;
  } cases[] = {
      {{}, "standard"},
      {{"--mime=classic"}, "classic"},
      {{"--mime=standard"}, "standard"},
      {{"--mime=standard", "--mime=classic"}, "classic"},
      {{"--mime=classic", "--mime=standard"}, "standard"},
  };
  for (const auto& c : cases) {
    // The form's name is also the suffix of the file it writes, so it serves to build the name
    // read back below.
    for (const std::string form : {"css", "json"}) {
      const std::vector<std::string> words =
          withWords({"-Input", "*.svg", "-Output", "out", "-R", "--form=" + form, "--report=r.json"}, c.more);
      const RunResult r = run(words);
      ASSERT_EQ(r.status, 0) << caseName(words) << "\n" << r.output;
      const std::string page = read("out." + form);
      // The closing quote pins the end of the URI, so text with anything after the last Base64
      // character would not match.
      EXPECT_NE(page.find((c.type == "standard" ? standard : classic) + "\""), std::string::npos)
          << caseName(words) << "\n" << page;
      const Json report = Json::parse(read("r.json"));
      EXPECT_EQ(report["options"]["mime"], c.type) << caseName(words);
      // The mask *.svg leaves out the pages and reports of earlier rounds, so logo.svg is the only
      // file listed.
      EXPECT_EQ(report["files"][0]["mimeType"], c.type == "standard" ? "image/svg+xml" : "text/html");
    }
  }
  // The forms of today keep the classic rule.
  const RunResult images = run({"-Input", "*.svg", "-Output", "out", "-R", "--form=images"});
  ASSERT_EQ(images.status, 0);
  EXPECT_NE(read("out.html").find(classic + "\""), std::string::npos);
}

}  // namespace
}  // namespace quorrin::testing
