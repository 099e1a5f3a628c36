/*
 * Holds the page forms and the page writer to exact output bytes. The form tests call pageForm,
 * fillLine and escapeHtml directly, without touching a file. The writer tests put small input
 * files in a temporary current directory, write page.html there, and compare what they read back
 * with a head, one line per file that succeeded, and a foot. Most go through writePageAsRun with
 * flags and also check the status and the console text; one calls writePage itself and collects
 * the records and progress through its own callbacks. Names are relative, so the directory must be
 * entered before an input is created.
 */
#include "page/page_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "support/console_in_temp_dir.h"
#include "support/page_as_run.h"
#include "support/page_texts.h"
#include "support/pipeline_pages.h"
#include "support/screen_terminal.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::entryExists;
using testing::imageLine;
using testing::kImageFoot;
using testing::kImageHead;
using testing::kScriptFoot;
using testing::kScriptHead;
using testing::scriptLine;
using testing::readFileBytes;
using testing::ScopedTempDir;
using testing::ScreenTerminal;
using testing::writeFileBytes;

// The head is stored in two parts, and only head followed directly by headRest gives the full
// opening text. A byte moved from one part to the other would still pass here; a byte lost or
// doubled at the join would not.
TEST(PageForm, BothFormsByteForByte) {
  const PageFormSpec& image = pageForm(PageForm::Images);
  EXPECT_EQ(std::string(image.head) + std::string(image.headRest), kImageHead);
  EXPECT_EQ(image.foot, kImageFoot);

  const PageFormSpec& script = pageForm(PageForm::JavaScript);
  EXPECT_EQ(std::string(script.head) + std::string(script.headRest), kScriptHead);
  EXPECT_EQ(script.foot, kScriptFoot);
}

// The URI is written as uriHead followed by the uri argument, so "data:image/png;base64," and
// "YWJj%41" come out as one run. Neither form's line shows the file name; both identify the file
// by its variable.
TEST(PageForm, LinesFillTheirFieldsAndCopyTheRest) {
  LineFields fields;
  fields.name = "a\"<b>.png";
  fields.variable = "jsFileAbpng";
  fields.mimeType = "image/png";
  fields.size = 1234;
  fields.uriHead = "data:image/png;base64,";
  const std::string uri = "YWJj%41";  // a "%" inside the URI stays as it is
  EXPECT_EQ(fillLine(pageForm(PageForm::Images).line, fields, escapeHtml, uri),
            "    <img alt=\"jsFileAbpng\" src=\"data:image/png;base64,YWJj%41\" />\r\n");
  EXPECT_EQ(fillLine(pageForm(PageForm::JavaScript).line, fields, escapeHtml, uri),
            "      var jsFileAbpng = \"data:image/png;base64,YWJj%41\";\r\n");
  // This made-up line also uses the name, MIME type and size, which the output of the two real
  // forms does not show. Only the name needs escaping here: the quote and angle brackets become
  // entities, while the "|" text parts and the URI are copied as they are.
  const LinePart every[] = {{LineField::Name, {}},     {LineField::Text, "|"}, {LineField::MimeType, {}},
                            {LineField::Text, "|"},    {LineField::Size, {}},  {LineField::Text, "|"},
                            {LineField::Variable, {}}, {LineField::Text, "|"}, {LineField::Uri, {}}};
  EXPECT_EQ(fillLine(every, fields, escapeHtml, uri),
            "a&quot;&lt;b&gt;.png|image/png|1234|jsFileAbpng|data:image/png;base64,YWJj%41");
  // A line of no parts gives an empty string, even though the fields and the URI are filled.
  EXPECT_EQ(fillLine({}, fields, escapeHtml, uri), "");
}

// Both kinds of quote are escaped, so the result fits an attribute quoted either way. The two
// bytes of the UTF-8 letter at the end pass through unchanged.
TEST(PageForm, HtmlEscapesWhatCouldEndAnAttributeOrBeginATag) {
  std::string out;
  escapeHtml("a&b<c>d\"e'f \xC3\xA9", out);
  EXPECT_EQ(out, "a&amp;b&lt;c&gt;d&quot;e&#39;f \xC3\xA9");
}

// A fresh current directory and an in-memory console for every test.
class PageWriter : public testing::ConsoleInTempDir<> {
 protected:
  // An ASSERT in a void helper returns from the helper only. A file that could not be created is
  // recorded as a failure, but the calling test runs on and may then fail again for that reason.
  static void file(const char* name, const std::string& bytes, bool readOnly = false) {
    ASSERT_TRUE(writeFileBytes(name, bytes));
    if (readOnly) {
      ASSERT_TRUE(testing::makeReadOnly(name));
    }
  }
};

// The variable name is "jsFile" plus the ASCII letters and digits of the file name, the first in
// upper case and the rest in lower: "My Photo.PNG" loses its space and dot and becomes
// jsFileMyphotopng. The upper-case extension still gives image/png.
TEST_F(PageWriter, WritesTheOnePhotoPageInEveryFormByteForByte) {
  file("My Photo.PNG", "abc");
  struct Case {
    std::int32_t flags;
    std::string page;
  };
  const Case cases[] = {
      {0, kImageHead + imageLine("jsFileMyphotopng", "data:image/png;base64,YWJj") + kImageFoot},
      {FLAG_HEX, kImageHead + imageLine("jsFileMyphotopng", "data:image/png,%61%62%63") + kImageFoot},
      {FLAG_JAVASCRIPT, kScriptHead + scriptLine("jsFileMyphotopng", "data:image/png;base64,YWJj") + kScriptFoot},
      {FLAG_JAVASCRIPT | FLAG_HEX | FLAG_REPLACE,
       kScriptHead + scriptLine("jsFileMyphotopng", "data:image/png,%61%62%63") + kScriptFoot},
  };
  for (const Case& c : cases) {
    // A new screen for each case, since console() would otherwise still hold the lines of the case
    // before.
    useTerminal(screen = ScreenTerminal(0, 0));
    // From the second case on, page.html already exists and is written over, with or without
    // FLAG_REPLACE among the flags.
    ASSERT_EQ(testing::writePageAsRun("page.html", {"My Photo.PNG"}, c.flags), PageStatus::Written) << c.flags;
    const std::string page = readFileBytes("page.html");
    EXPECT_EQ(page, c.page) << c.flags;
    EXPECT_EQ(console(), "Processed My Photo.PNG") << c.flags;
  }
}

TEST_F(PageWriter, AllFilesFailingLeavesHeadAndFoot) {
  // Four different ways to fail: no content, read-only, a directory, and no such entry. locked.png
  // does hold bytes, yet it is expected to be refused like the rest.
  file("empty.png", "");
  file("locked.png", "abc", true);
  ASSERT_TRUE(testing::makeDirectory("dir.png"));
  const std::vector<std::string> names{"empty.png", "locked.png", "dir.png", "gone.png"};
  const std::pair<std::int32_t, std::string> cases[] = {{0, kImageHead + kImageFoot},
                                                        {FLAG_JAVASCRIPT, kScriptHead + kScriptFoot}};
  for (const auto& [flags, expected] : cases) {
    useTerminal(screen = ScreenTerminal(0, 0));
    // Files that fail do not fail the page: the status is still Written, and the page is a head
    // directly followed by a foot.
    ASSERT_EQ(testing::writePageAsRun("page.html", names, flags), PageStatus::Written);
    EXPECT_EQ(readFileBytes("page.html"), expected);
    EXPECT_EQ(console(),
              "Unable to process empty.png\nUnable to process locked.png\n"
              "Unable to process dir.png\nUnable to process gone.png");
  }
}

TEST_F(PageWriter, AFailingFileBetweenTwoGoodOnesLeavesNoGap) {
  file("a.gif", "a");
  file("b.gif", "");
  file("c.ogg", "abcd");
  ASSERT_EQ(testing::writePageAsRun("page.html", {"a.gif", "b.gif", "c.ogg"}, 0), PageStatus::Written);
  EXPECT_EQ(readFileBytes("page.html"), kImageHead + imageLine("jsFileAgif", "data:image/gif;base64,YQ==") +
                                            imageLine("jsFileCogg", "data:audio/ogg;base64,YWJjZA==") +
                                            kImageFoot);
  EXPECT_EQ(console(), "Processed a.gif\nUnable to process b.gif\nProcessed c.ogg");
}

// The dots are dropped and the case is evened out, so both names give jsFileAbc. The image form
// uses it only as alt text, where a repeat is allowed and no suffix is added. Neither name has a
// known extension, and both files get text/html.
TEST_F(PageWriter, SameVariableNameTwiceGivesTwoImageLines) {
  file("a.b.c", "1");
  file("ABC", "22");
  ASSERT_EQ(testing::writePageAsRun("page.html", {"a.b.c", "ABC"}, FLAG_HEX), PageStatus::Written);
  EXPECT_EQ(readFileBytes("page.html"), kImageHead + imageLine("jsFileAbc", "data:text/html,%31") +
                                            imageLine("jsFileAbc", "data:text/html,%32%32") + kImageFoot);
}

// In the JavaScript form a later file must not shadow an earlier one: a name
// already given out gets the smallest suffix from 2 up that is still free,
// counting names that only a suffix produced and names of files met later.
TEST_F(PageWriter, JavaScriptVariableNamesNeverRepeat) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> variables;  // in page order; a failed file gets none
  };
  // The suffix is appended without a separator, so it can collide with a real name. In the fourth
  // case a-b.png has already taken jsFileAbpng2 when abpng2 arrives; that file's own plain name is
  // now in use, and its suffix 2 makes jsFileAbpng22. In the last case x11 keeps jsFileX11,
  // because the twins before it took only X1, X12 and X13.
  const std::vector<Case> cases{
      {{"a b.png", "A_B.png", "ab.png"}, {"jsFileAbpng", "jsFileAbpng2", "jsFileAbpng3"}},
      {{"\xE6\x97\xA5\xE6\x9C\xAC.png", "\xE4\xB8\xAD\xE5\x9B\xBD.png"}, {"jsFilePng", "jsFilePng2"}},
      // "abpng2" really is jsFileAbpng2, so the third "ab.png" twin skips it.
      {{"ab.png", "abpng2", "a-b.png"}, {"jsFileAbpng", "jsFileAbpng2", "jsFileAbpng3"}},
      {{"ab.png", "a-b.png", "abpng2"}, {"jsFileAbpng", "jsFileAbpng2", "jsFileAbpng22"}},
      // A file that fails takes no name: the next twin gets the plain one.
      {{"missing.png", "missing-.png"}, {"jsFileMissingpng"}},
      {{"x1", "x.1", "x 1", "x11"}, {"jsFileX1", "jsFileX12", "jsFileX13", "jsFileX11"}},
  };
  for (const Case& c : cases) {
    ScopedTempDir own;  // a directory of the case's own, left when it ends
    ASSERT_TRUE(own.enter());
    // Each file holds its own name as content, which keeps it from being empty and so from
    // failing.
    for (const std::string& name : c.names)
      if (name != "missing.png") file(name.c_str(), name);
    ASSERT_EQ(testing::writePageAsRun("page.html", c.names, FLAG_JAVASCRIPT), PageStatus::Written);
    const std::string page = readFileBytes("page.html");
    std::vector<std::string> variables;
    // Base64 text has no spaces, so "var " cannot turn up inside a file's data. The name runs from
    // just after "var " to the space before the equals sign.
    for (std::size_t at = page.find("var "); at != std::string::npos; at = page.find("var ", at + 1))
      variables.push_back(page.substr(at + 4, page.find(' ', at + 4) - at - 4));
    EXPECT_EQ(variables, c.variables) << c.names.front();
  }
}

// The record each file is reported with, and the progress of its pieces.
TEST_F(PageWriter, ReportsEveryFileAsARecordAndFollowsItsPieces) {
  constexpr std::size_t PIECE = URI_PIECE;
  file("a b.png", "abc");
  file("A_B.png", std::string(PIECE + 1, 'x'));  // two pieces
  file("empty.gif", "");
  std::vector<FileOutcome> outcomes;
  std::vector<std::string> progress;
  // Hex makes the URI length easy to predict: three characters per input byte after the head. For
  // "abc" that is 15 + 9 = 24.
  const PageOptions options = testing::optionsOf(PageForm::JavaScript, true);  // hex
  ASSERT_EQ(writePage(
                "page.html", {"a b.png", "empty.gif", "A_B.png"}, options,
                [&](const FileOutcome& outcome) { outcomes.push_back(outcome); }, nullptr,
                [&](const std::string& name, std::uint64_t done, std::uint64_t total) {
                  progress.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total));
                }),
            PageStatus::Written);
  // Fatal on purpose: the loop below indexes outcomes by the expected count and would read past
  // the end if a record were missing.
  ASSERT_EQ(outcomes.size(), 3u);
  const std::string head = "data:image/png,";
  struct Expected {
    const char* name;
    bool processed;
    std::uint64_t inputBytes;
    std::uint64_t uriBytes;
    const char* mimeType;
    const char* variable;
    const char* reason;
  };
  const Expected expected[] = {
      {"a b.png", true, 3, head.size() + 9, "image/png", "jsFileAbpng", ""},
      {"empty.gif", false, 0, 0, "image/gif", "", "Empty file"},
      {"A_B.png", true, PIECE + 1, head.size() + 3 * (PIECE + 1), "image/png", "jsFileAbpng2", ""},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const FileOutcome& got = outcomes[i];
    const Expected& want = expected[i];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.processed, want.processed) << want.name;
    EXPECT_EQ(got.inputBytes, want.inputBytes) << want.name;
    EXPECT_EQ(got.uriBytes, want.uriBytes) << want.name;
    EXPECT_EQ(got.mimeType, want.mimeType) << want.name;
    EXPECT_EQ(got.variable, want.variable) << want.name;
    EXPECT_EQ(got.reason, want.reason) << want.name;
  }
  // The variable as reported is the one in the page.
  EXPECT_NE(readFileBytes("page.html").find("var jsFileAbpng2 = \"" + head), std::string::npos);
  // Progress comes once per piece, with the bytes done so far. The last piece of A_B.png is a
  // single byte, and empty.gif, which fails, gives no progress at all.
  const std::string total = std::to_string(PIECE + 1);
  EXPECT_EQ(progress, (std::vector<std::string>{"a b.png 3/3", "A_B.png " + std::to_string(PIECE) + "/" + total,
                                                "A_B.png " + total + "/" + total}));
  EXPECT_EQ(console(), "");  // the record went to the caller's report only
}

TEST_F(PageWriter, PagesWithoutTwinNamesKeepTheirVariableNames) {
  file("a.png", "1");
  file("b.png", "2");
  ASSERT_EQ(testing::writePageAsRun("page.html", {"a.png", "b.png"}, FLAG_JAVASCRIPT), PageStatus::Written);
  EXPECT_EQ(readFileBytes("page.html"), kScriptHead + scriptLine("jsFileApng", "data:image/png;base64,MQ==") +
                                            scriptLine("jsFileBpng", "data:image/png;base64,Mg==") + kScriptFoot);
}

// Non-ASCII bytes vanish from the variable, and the first letter left is the one capitalised: only
// "t" and "png" remain of the first name, giving jsFileTpng.
TEST_F(PageWriter, NamesInAnyScriptAreReadAndReportedAsTheirBytes) {
  const std::string latin = "\xC3\xA9t\xC3\xA9.png";                 // été.png
  const std::string greek = "\xCE\xB1\xCE\xB2.gif";                  // αβ.gif
  const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC.bmp";            // 日本.bmp
  const std::string emoji = "\xF0\x9F\x98\x80.jpg";                  // an emoji
  for (const std::string* name : {&latin, &greek, &cjk, &emoji}) ASSERT_TRUE(writeFileBytes(*name, "ab"));
  ASSERT_EQ(testing::writePageAsRun("page.html", {latin, greek, cjk, emoji}, 0), PageStatus::Written);
  // Only ASCII letters and digits make the variable names.
  EXPECT_EQ(readFileBytes("page.html"), kImageHead + imageLine("jsFileTpng", "data:image/png;base64,YWI=") +
                                            imageLine("jsFileGif", "data:image/gif;base64,YWI=") +
                                            imageLine("jsFileBmp", "data:image/bmp;base64,YWI=") +
                                            imageLine("jsFileJpg", "data:image/jpg;base64,YWI=") + kImageFoot);
  EXPECT_EQ(console(), "Processed " + latin + "\nProcessed " + greek + "\nProcessed " + cjk + "\nProcessed " + emoji);
}

TEST_F(PageWriter, LeavesNothingOfALongerOldFile) {
  // Far longer than the new page, so any old bytes not cut off would show after the foot.
  file("page.html", std::string(100'000, 'X'));
  file("a.bmp", "a");
  ASSERT_EQ(testing::writePageAsRun("page.html", {"a.bmp"}, 0), PageStatus::Written);
  const std::string page = readFileBytes("page.html");
  EXPECT_EQ(page, kImageHead + imageLine("jsFileAbmp", "data:image/bmp;base64,YQ==") + kImageFoot);
  EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");
}

TEST_F(PageWriter, CarriesALargeFileWhole) {
  std::string big(1'000'000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a piece lost, doubled or moved shows unless
  // the shift is a multiple of 251.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  file("big.jpg", big);
  ASSERT_EQ(testing::writePageAsRun("page.html", {"big.jpg", "big.jpg"}, FLAG_HEX), PageStatus::Written);
  std::string hex;
  static const char digits[] = "0123456789ABCDEF";
  for (const char c : big) {
    hex += '%';
    // The cast to unsigned char matters where char is signed: values above 127 would otherwise be
    // negative and index outside digits. Byte 250 gives "%FA".
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  const std::string line = imageLine("jsFileBigjpg", "data:image/jpg," + hex);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two pages of about six million
  // characters each.
  EXPECT_TRUE(readFileBytes("page.html") == kImageHead + line + line + kImageFoot);
}

TEST_F(PageWriter, AnOutputThatCannotBeCreatedEncodesNothing) {
  file("a.png", "a");
  ASSERT_TRUE(testing::makeDirectory("folder.html"));
  for (const char* path : {"missing/page.html", "folder.html"}) {
    std::string reason;
    EXPECT_EQ(testing::writePageAsRun(path, {"a.png"}, 0, &reason), PageStatus::CannotCreate) << path;
    EXPECT_FALSE(reason.empty()) << path;  // the system's own words
    EXPECT_EQ(console(), "") << path;
  }
  // The writer must not create a missing parent directory on its way to failing.
  EXPECT_FALSE(entryExists("missing"));
}

}  // namespace
}  // namespace quorrin
