#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/gallery_texts.h"
#include "page/page_writer.h"
#include "support/console_in_temp_dir.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

using GalleryPagePosix = testing::ConsoleInTempDir<>;

// Names that would end an attribute or a tag, or that span lines, turn the
// text around or are no UTF-8: each is escaped in every place it appears (the
// alternative text, the caption, the download name), and a "/" of a folder
// stays as it is.
TEST_F(GalleryPagePosix, NamesThatTryToBreakOutAreEscapedWhereverTheyAppear) {
  ASSERT_TRUE(testing::makeDirectory("<"));
  const std::vector<std::string> names{"</script>.png", "q\"'&.gif", "two\nlines \xE2\x80\xAEgnp.svg",
                                       "</style>\xFF.txt"};
  for (const std::string& name : names) ASSERT_TRUE(writeFileBytes(name, "x")) << name;
  PageOptions options;
  options.form = PageForm::Gallery;
  options.mime = MimeTypes::Standard;
  options.title = "</title><script>";
  ASSERT_EQ(writePage("page.html", names, options, [](const FileOutcome&) {}), PageStatus::Written);

  const auto picture = [](const std::string& escaped, const std::string& uri) {
    return "<figure><button><img alt=\"" + escaped + "\" decoding=\"async\" src=\"" + uri +
           "\"></button><figcaption><bdi>" + escaped +
           "</bdi><small title=\"1 bytes\">1 B</small></figcaption></figure>\r\n";
  };
  const std::string expected =
      std::string(GALLERY_HEAD) +
      "<title>&lt;/title&gt;&lt;script&gt;</title>\r\n</head>\r\n<body>\r\n"
      "<header><h1>&lt;/title&gt;&lt;script&gt;</h1><p id=\"count\"></p></header>\r\n<main id=\"grid\">\r\n" +
      picture("&lt;/script&gt;.png", "data:image/png;base64,eA==") +
      picture("q&quot;&#39;&amp;.gif", "data:image/gif;base64,eA==") +
      picture("two\nlines \xE2\x80\xAEgnp.svg", "data:image/svg+xml;base64,eA==") +
      "<a download=\"&lt;/style&gt;\xEF\xBF\xBD.txt\" href=\"data:text/plain;base64,eA==\"><i>"
      "text/plain</i><span><bdi>&lt;/style&gt;\xEF\xBF\xBD.txt</bdi><small title=\"1 bytes\">1 B"
      "</small></span></a>\r\n" +
      std::string(GALLERY_FOOT);
  EXPECT_EQ(readFileBytes("page.html"), expected);
}

}  // namespace
}  // namespace quorrin
