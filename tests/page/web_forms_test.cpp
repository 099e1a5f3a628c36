// The style sheet and the JSON object: their bytes on small folders, with
// files failing first, between and last; one thread or many; unique classes
// and keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/page_writer.h"
#include "page/text_escapes.h"
#include "page/web_forms.h"
#include "support/pipeline_pages.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::cssRule;
using testing::jsonObject;
using testing::optionsFor;
using testing::WebForms;
using testing::writeFileBytes;
using testing::WrittenPage;
using testing::writePageOn;

TEST_F(WebForms, PagesByteForByteWhateverFailsAndHowManyThreadsWrite) {
  ASSERT_TRUE(writeFileBytes("a.png", "abc"));
  ASSERT_TRUE(writeFileBytes("b b.gif", "xy"));
  ASSERT_TRUE(writeFileBytes("notes.txt", "hi"));  // no picture: embedded with its own type
  ASSERT_TRUE(writeFileBytes("empty.png", ""));
  const std::vector<std::string> all{"a.png", "b b.gif", "notes.txt"};
  const std::vector<std::string> failing{"empty.png", "a.png", "gone.gif", "b b.gif", "notes.txt", "empty.png"};
  const struct {
    PageForm form;
    bool hex;
    std::vector<std::string> names;
    std::string page;
  } cases[] = {
      {PageForm::Css, false, all,
       cssRule("jsFileApng", "data:image/png;base64,YWJj") + cssRule("jsFileBbgif", "data:image/gif;base64,eHk=") +
           cssRule("jsFileNotestxt", "data:text/plain;base64,aGk=")},
      {PageForm::Css, true, failing,
       cssRule("jsFileApng", "data:image/png,%61%62%63") + cssRule("jsFileBbgif", "data:image/gif,%78%79") +
           cssRule("jsFileNotestxt", "data:text/plain,%68%69")},
      {PageForm::Css, false, {"empty.png", "gone.gif"}, ""},
      {PageForm::Json, false, all,
       jsonObject({{"a.png", "data:image/png;base64,YWJj"},
                   {"b b.gif", "data:image/gif;base64,eHk="},
                   {"notes.txt", "data:text/plain;base64,aGk="}})},
      {PageForm::Json, true, failing,
       jsonObject({{"a.png", "data:image/png,%61%62%63"},
                   {"b b.gif", "data:image/gif,%78%79"},
                   {"notes.txt", "data:text/plain,%68%69"}})},
      {PageForm::Json, false, {"empty.png", "a.png", "gone.gif"}, jsonObject({{"a.png", "data:image/png;base64,YWJj"}})},
      {PageForm::Json, false, {"empty.png", "gone.gif"}, "{\r\n}\r\n"},
  };
  for (const auto& c : cases) {
    for (const unsigned processors : {1u, 4u}) {
      SCOPED_TRACE(std::string(pageForm(c.form).name) + (c.hex ? ", hex, " : ", Base64, ") +
                   std::to_string(c.names.size()) + " names, processors " + std::to_string(processors));
      const WrittenPage written = writePageOn(c.names, optionsFor(c.form, c.hex), processors);
      ASSERT_EQ(written.status, PageStatus::Written);
      EXPECT_EQ(written.page, c.page);
      EXPECT_EQ(written.reports.size(), c.names.size());
    }
  }
  // The title has no place in either.
  for (const PageForm form : {PageForm::Css, PageForm::Json}) {
    PageOptions options = optionsFor(form, false);
    options.title = "A </title> title";
    const WrittenPage titled = writePageOn(all, options, 1);
    EXPECT_EQ(titled.page, writePageOn(all, optionsFor(form, false), 1).page);
  }
}

// A class or key that two names would share gets the suffix rule's number,
// and the report gives the one written.
TEST_F(WebForms, ClassesAndKeysAreUniqueInTheirPage) {
  for (const char* name : {"a b.png", "A_B.png", "\xFF.png", "\xFE.png", "x", "x2"})
    ASSERT_TRUE(writeFileBytes(name, "1"));
  const std::string uri = "data:image/png;base64,MQ==";
  const std::string text = "data:application/octet-stream;base64,MQ==";
  const std::vector<std::string> css{"a b.png", "A_B.png", "a b.png"};
  WrittenPage written = writePageOn(css, optionsFor(PageForm::Css, false), 1);
  EXPECT_EQ(written.page, cssRule("jsFileAbpng", uri) + cssRule("jsFileAbpng2", uri) + cssRule("jsFileAbpng3", uri));

  // The same file twice, two names that read alike, and a name that the
  // suffix rule would give ("x2"), met after the name it comes from.
  const std::vector<std::string> json{"a b.png", "a b.png", "\xFF.png", "\xFE.png", "x", "x", "x2"};
  written = writePageOn(json, optionsFor(PageForm::Json, false), 1);
  EXPECT_EQ(written.page, jsonObject({{"a b.png", uri},
                                      {"a b.png2", uri},
                                      {FFFD_TEXT ".png", uri},
                                      {FFFD_TEXT ".png2", uri},
                                      {"x", text},
                                      {"x2", text},
                                      {"x22", text}}));
  ASSERT_EQ(written.reports.size(), json.size());
  EXPECT_EQ(written.reports[3], "\xFE.png|1|1|26|image/png|" FFFD_TEXT ".png2|");
}

}  // namespace
}  // namespace quorrin
