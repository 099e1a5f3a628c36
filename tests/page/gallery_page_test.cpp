/*
 * Checks the gallery form of a page at two levels. The GalleryForm tests call its building blocks
 * directly (short sizes, the choice between picture and download, HTML escaping, the fixed head
 * and foot) with tables of inputs and expected results. The GalleryPage tests write small files,
 * run writePage over them and compare the whole page byte for byte with text put together from
 * GALLERY_HEAD, the title, the expected cells and GALLERY_FOOT. A change to the markup of a cell
 * or of the header therefore has to be made in these expected strings too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "page/gallery_texts.h"
#include "page/page_forms.h"
#include "page/page_writer.h"
#include "support/console_in_temp_dir.h"
#include "support/temp_dir.h"

namespace quorrin {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

TEST(GalleryForm, ShortSizesKeepThreeFiguresRoundHalfUpAndNeverShowA1024) {
  // The unit is chosen after rounding, not before. 102348 / 1024 is 99.949, which keeps its
  // decimal as 99.9, while 102349 / 1024 is 99.9502, which rounds to 100.0 and so drops it.
  // 1048064 / 1024 is exactly 1023.5, which rounds up to 1024 and moves on to 1.0 MiB. UINT64_MAX
  // also guards the arithmetic: adding half a unit to it before dividing would overflow 64 bits.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {12595, "12.3 KiB"},
      {1280, "1.3 KiB"},     // 1.25: half up, whatever the platform's printf would do
      {1075, "1.0 KiB"},
      {102912, "101 KiB"},   // 100.5
      {102348, "99.9 KiB"},  // just under where the decimal goes
      {102349, "100 KiB"},
      {1048063, "1023 KiB"},
      {1048064, "1.0 MiB"},  // would print as 1024 KiB
      {std::uint64_t{64} << 20, "64.0 MiB"},
      {(std::uint64_t{4} << 30) - 1, "4.0 GiB"},
      {UINT64_MAX, "16.0 EiB"},
  };
  for (const auto& [bytes, shown] : cases) {
    // Text already in the string has to survive, as the size is appended to it and does not
    // replace it.
    std::string text = "was ";
    appendShortSize(bytes, text);
    EXPECT_EQ(text, "was " + std::string(shown)) << bytes;
  }
}

TEST(GalleryForm, PicturesAreTheExtensionsABrowserDraws) {
  // Letter case is ignored, the last extension decides, and a name that is nothing but an
  // extension (".png") still counts, while "png" without a dot does not.
  const std::pair<std::string_view, bool> cases[] = {
      {"a.png", true},   {"b.APNG", true},   {"c.jpg", true},       {"d.Jpeg", true},    {"e.jfif", true},
      {"f.gif", true},   {"g.webp", true},   {"h.avif", true},      {"i.svg", true},     {"j.bmp", true},
      {"k.ico", true},   {"sub/l.png", true}, {"a.b.png", true},    {".png", true},
      {"a.tga", false},  {"a.png.txt", false}, {"png", false},      {"a.", false},       {"", false},
      {"pictures.png/readme", false},  // the folder's extension is not the file's
      {"a.pngx", false}, {"a.svgz", false},
  };
  for (const auto& [name, picture] : cases) EXPECT_EQ(isPictureName(name), picture) << name;

  const PageFormSpec& gallery = pageForm(PageForm::Gallery);
  // Comparing data() checks that the very parts of the form come back, not a copy or another set
  // with equal contents.
  EXPECT_EQ(linePartsFor(gallery, "a.png").data(), gallery.line.data());
  EXPECT_EQ(linePartsFor(gallery, "a.txt").data(), gallery.otherLine.data());
  // A form without an other line gives every file its line.
  const PageFormSpec& images = pageForm(PageForm::Images);
  EXPECT_EQ(linePartsFor(images, "a.txt").data(), images.line.data());
}

TEST(GalleryForm, EscapesForHtmlAndMendsWhatIsNotUtf8) {
  // The number of U+FFFD marks is part of what is checked. E2 82 is a valid start of a sequence,
  // so the two bytes give one mark; in ED A0 80 the second byte can't follow ED, so each of the
  // three bytes gives its own. The literal "a\xFF" "b" is split because b is a hex digit and would
  // otherwise be read as part of the escape.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain name.png", "plain name.png"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"</script></style>", "&lt;/script&gt;&lt;/style&gt;"},
      {"line\nbreak", "line\nbreak"},
      {"\xC3\xA9\xE2\x80\xAE\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x80\xAE\xF0\x9F\x98\x80"},  // é, RLO, an emoji
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                  // cut short at the end
      {"\xC3\"", "\xEF\xBF\xBD&quot;"},          // a quote after a lead byte is still a quote
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE2\x82", "\xEF\xBF\xBD"},                     // one for a sequence cut short
      {"\xE2\x82<", "\xEF\xBF\xBD&lt;"},
  };
  for (const auto& [name, escaped] : cases) {
    std::string out;
    escapeHtmlUtf8(name, out);
    EXPECT_EQ(out, escaped) << name;
  }
}

// The head names the style and the script it lets run; they must be the ones
// in the page (the browser test checks their hashes).
TEST(GalleryForm, HeadAndFootHoldOneStyleAndOneScriptAndNoOutsideAddress) {
  const std::string page = std::string(GALLERY_HEAD) + std::string(GALLERY_FOOT);
  const auto count = [&page](std::string_view what) {
    std::size_t n = 0;
    // Moves on by one character after each hit, so overlapping matches would count as well.
    for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<style>"), 1U);
  EXPECT_EQ(count("<script>"), 1U);
  EXPECT_EQ(count("'sha256-"), 2U);
  EXPECT_EQ(count("http"), 1U);  // http-equiv
  EXPECT_EQ(count("://"), 0U);
  EXPECT_EQ(count("url("), 0U);
  EXPECT_EQ(count("@import"), 0U);
  // Each CR LF holds one LF, so equal counts mean that no line ends in a bare LF.
  EXPECT_EQ(count("\n"), count("\r\n"));
}

class GalleryPage : public testing::ConsoleInTempDir<> {
 protected:
  static PageOptions galleryOptions(std::string title) {
    PageOptions options;
    options.form = PageForm::Gallery;
    options.mime = MimeTypes::Standard;
    options.title = std::move(title);
    return options;
  }
  // The start of the expected page up to the open grid; cells and GALLERY_FOOT follow it. It takes
  // the title already escaped and does not call escapeHtmlUtf8, so a mistake in the escaping can't
  // hide in the expected text.
  static std::string titled(std::string_view escapedTitle) {
    return std::string(GALLERY_HEAD) + "<title>" + std::string(escapedTitle) + "</title>\r\n</head>\r\n<body>\r\n" +
           "<header><h1>" + std::string(escapedTitle) + "</h1><p id=\"count\"></p></header>\r\n<main id=\"grid\">\r\n";
  }
  static void ignore(const FileOutcome&) {}
};

TEST_F(GalleryPage, WritesPicturesAsCellsAndOtherFilesAsDownloadsByteForByte) {
  ASSERT_TRUE(writeFileBytes("Red Dot.PNG", "abc"));
  ASSERT_TRUE(writeFileBytes("notes.txt", std::string(2000, 'x')));
  ASSERT_TRUE(writeFileBytes("empty.gif", ""));  // not processed: leaves no cell
  ASSERT_TRUE(writeFileBytes("logo.svg", "<svg/>"));
  // Cells come in the order of the names given, pictures and downloads mixed, and the skipped
  // empty.gif leaves nothing between its neighbours.
  ASSERT_EQ(writePage("page.html", {"Red Dot.PNG", "notes.txt", "empty.gif", "logo.svg"},
                      galleryOptions("Holiday & \"more\""), ignore),
            PageStatus::Written);
  // The Base64 text of 2000 x's: 666 groups of three bytes cover 1998 of them, and the two left
  // over give "eHg=" with one padding sign.
  std::string notes;
  for (int i = 0; i < 666; ++i) notes += "eHh4";
  notes += "eHg=";
  EXPECT_EQ(readFileBytes("page.html"),
            titled("Holiday &amp; &quot;more&quot;") +
                "<figure><button><img alt=\"Red Dot.PNG\" decoding=\"async\" "
                "src=\"data:image/png;base64,YWJj\"></button><figcaption><bdi>Red Dot.PNG</bdi>"
                "<small title=\"3 bytes\">3 B</small></figcaption></figure>\r\n"
                "<a download=\"notes.txt\" href=\"data:text/plain;base64," + notes + "\"><i>"
                "text/plain</i><span><bdi>notes.txt</bdi><small title=\"2000 bytes\">2.0 KiB</small>"
                "</span></a>\r\n"
                "<figure><button><img alt=\"logo.svg\" decoding=\"async\" "
                "src=\"data:image/svg+xml;base64,PHN2Zy8+\"></button><figcaption><bdi>logo.svg</bdi>"
                "<small title=\"6 bytes\">6 B</small></figcaption></figure>\r\n" +
                std::string(GALLERY_FOOT));
}

// An empty title still gives an empty title element and an empty h1. In percent-hex the URI has no
// ";base64" mark and each byte becomes three characters: "ab" is %61%62.
TEST_F(GalleryPage, HasItsTitleSlotsEvenWithoutATitleAndEveryFormItsHexText) {
  ASSERT_TRUE(writeFileBytes("a.png", "ab"));
  PageOptions options = galleryOptions("");
  options.encoding = UriEncoding::PercentHex;
  ASSERT_EQ(writePage("page.html", {"a.png"}, options, ignore), PageStatus::Written);
  EXPECT_EQ(readFileBytes("page.html"),
            titled("") +
                "<figure><button><img alt=\"a.png\" decoding=\"async\" "
                "src=\"data:image/png,%61%62\"></button><figcaption><bdi>a.png</bdi>"
                "<small title=\"2 bytes\">2 B</small></figcaption></figure>\r\n" +
                std::string(GALLERY_FOOT));
}

// One file is empty and the other was never created. Neither leaves a cell, and the status is
// still Written, since files that can't be shown don't fail the page.
TEST_F(GalleryPage, AFolderWithNothingToShowIsStillAWholePage) {
  ASSERT_TRUE(writeFileBytes("empty.png", ""));
  ASSERT_EQ(writePage("page.html", {"empty.png", "gone.png"}, galleryOptions("t"), ignore), PageStatus::Written);
  EXPECT_EQ(readFileBytes("page.html"), titled("t") + std::string(GALLERY_FOOT));
}

}  // namespace
}  // namespace quorrin
