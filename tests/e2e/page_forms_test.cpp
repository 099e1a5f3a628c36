// The page's form and title as the built binary takes them: --form by the
// names of the form table, -JavaScript agreeing with it, --title escaped in
// the head of each form, and both in the report only where given.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "e2e/workspace.h"
#include "support/case_name.h"

namespace quorrin::testing {
namespace {

using PageFormRun = Workspace;
using Json = nlohmann::json;

std::vector<std::string> withWords(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST_F(PageFormRun, TheFormsOfTodayByNameAreTheirPagesByteForByte) {
  write("a.png", "abc");
  write("b b.gif", "xy");
  const std::string images = kImageHead + imageLine("jsFileApng", "data:image/png;base64,YWJj") +
                             imageLine("jsFileBbgif", "data:image/gif;base64,eHk=") + kImageFoot;
  const std::string script = kScriptHead + scriptLine("jsFileApng", "data:image/png;base64,YWJj") +
                             scriptLine("jsFileBbgif", "data:image/gif;base64,eHk=") + kScriptFoot;
  const struct {
    std::vector<std::string> more;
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
    const std::vector<std::string> words = withWords({"-Input", "*", "-Output", "page", "-R"}, c.more);
    const RunResult r = run(words);
    ASSERT_EQ(r.status, 0) << caseName(words) << "\n" << r.output;
    EXPECT_EQ(read("page.html"), c.page) << caseName(words);
  }
  const RunResult echoed = run({"-Input", "a.png", "-Output", "page", "-R", "--form=javascript"});
  EXPECT_NE(echoed.output.find(":: OPTIONS\n   Always overwrite existing files\n   Page form javascript\n"),
            std::string::npos)
      << echoed.output;
}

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
    EXPECT_FALSE(exists("page.html")) << caseName(words);
  }
}

TEST_F(PageFormRun, ATitleIsTheFirstLineOfTheHeadEscapedForHtml) {
  write("a.png", "abc");
  const std::string line = imageLine("jsFileApng", "data:image/png;base64,YWJj");
  const std::string head = "<html>\r\n  <head>\r\n";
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
  EXPECT_NE(echoed.output.find("\n   Title a?b?[2J\n"), std::string::npos) << echoed.output;
  EXPECT_EQ(run({"-Input", "a.png", "-Output", "page", "-R", "--title="}).status, 1);
}

TEST_F(PageFormRun, TheReportNamesTheFormAndTitleOnlyWhereGiven) {
  write("a.png", "abc");
  RunResult r = run({"-Input", "a.png", "-Output", "page", "--report=plain.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  const Json plain = Json::parse(read("plain.json"))["options"];
  EXPECT_FALSE(plain.contains("form"));
  EXPECT_FALSE(plain.contains("title"));
  EXPECT_EQ(plain["mime"], "classic");

  r = run({"-Input", "a.png", "-Output", "page", "-R", "--report=given.json", "--form=javascript", "--title=T \"1\""});
  ASSERT_EQ(r.status, 0) << r.output;
  const Json given = Json::parse(read("given.json"))["options"];
  EXPECT_EQ(given["form"], "javascript");
  EXPECT_EQ(given["title"], "T \"1\"");
  EXPECT_EQ(given["mime"], "classic");
}

}  // namespace
}  // namespace quorrin::testing
