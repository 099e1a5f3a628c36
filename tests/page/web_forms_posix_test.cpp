// Names that try to break out of each form's language: quotes, backslashes,
// the ends of a style or script element, of a comment, a line end, the
// bidirectional controls and bytes that are no UTF-8. Most of them are no
// file names on Windows.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "page/text_escapes.h"
#include "page/web_forms.h"
#include "support/page_texts.h"
#include "support/reference_encoders.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::cssRule;
using testing::jsonObject;
using testing::optionsFor;
using testing::referenceBase64;
using testing::referenceHex;
using testing::WebForms;
using testing::writeFileBytes;
using testing::WrittenPage;
using testing::writePageOn;
using Json = nlohmann::json;

// Each name tries to end the string, attribute, comment, rule or element it
// stands in, to break the line or to turn the text around; in every form the
// page is the one its rule gives, and the JSON reads back as the names.
TEST_F(WebForms, NamesThatAttackEachLanguageStayInside) {
  ASSERT_TRUE(testing::makeDirectory("<"));
  ASSERT_TRUE(testing::makeDirectory("*"));
  const struct {
    std::string name;
    std::string variable;
    std::string key;  // escaped
  } files[] = {
      {"q\"uote'.png", "jsFileQuotepng", "q\\\"uote'.png"},
      {"back\\slash.png", "jsFileBackslashpng", "back\\\\slash.png"},
      {"</style>.png", "jsFileStylepng", "\\u003c/style\\u003e.png"},
      {"</script>.png", "jsFileScriptpng", "\\u003c/script\\u003e.png"},
      {"*/x.png", "jsFileXpng", "*/x.png"},
      {"new\nline.png", "jsFileNewlinepng", "new\\nline.png"},
      {"\xE2\x80\xAEgnp.exe.png", "jsFileGnpexepng", "\\u202egnp.exe.png"},
      {"\xE2\x81\xA6iso\xE2\x81\xA9.png", "jsFileIsopng", "\\u2066iso\\u2069.png"},
      {"\xFF\xFE.png", "jsFilePng", FFFD_TEXT FFFD_TEXT ".png"},
  };
  std::vector<std::string> names;
  std::vector<std::string> contents;
  for (const auto& f : files) {
    contents.push_back("bytes of " + f.name);
    ASSERT_TRUE(writeFileBytes(f.name, contents.back())) << f.name;
    names.push_back(f.name);
  }
  for (const bool hex : {false, true}) {
    const auto uriOf = [hex](const std::string& bytes) {
      return hex ? "data:image/png," + referenceHex(bytes) : "data:image/png;base64," + referenceBase64(bytes);
    };
    std::string images = testing::kImageHead;
    std::string script = testing::kScriptHead;
    std::string css;
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < std::size(files); ++i) {
      images += testing::imageLine(files[i].variable, uriOf(contents[i]));
      script += testing::scriptLine(files[i].variable, uriOf(contents[i]));
      css += cssRule(files[i].variable, uriOf(contents[i]));
      entries.emplace_back(files[i].key, uriOf(contents[i]));
    }
    const std::pair<PageForm, std::string> pages[] = {
        {PageForm::Images, images + testing::kImageFoot},
        {PageForm::JavaScript, script + testing::kScriptFoot},
        {PageForm::Css, css},
        {PageForm::Json, jsonObject(entries)},
    };
    for (const auto& [form, page] : pages) {
      const WrittenPage written = writePageOn(names, optionsFor(form, hex), 1);
      EXPECT_EQ(written.page, page) << pageForm(form).name << (hex ? ", hex" : "");
    }

    const Json object = Json::parse(writePageOn(names, optionsFor(PageForm::Json, hex), 1).page);
    ASSERT_EQ(object.size(), std::size(files));
    for (std::size_t i = 0; i < std::size(files); ++i) {
      ASSERT_TRUE(object.contains(readableUtf8(names[i]))) << names[i];
      EXPECT_EQ(object[readableUtf8(names[i])], uriOf(contents[i]));
    }
  }
}

}  // namespace
}  // namespace quorrin
