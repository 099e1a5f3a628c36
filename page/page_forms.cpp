#include "page/page_forms.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace quorrin {

namespace {

constexpr std::array<LinePart, 5> IMAGE_LINE{{
    {LineField::Text, "    <img alt=\""},
    {LineField::Variable, {}},
    {LineField::Text, "\" src=\""},
    {LineField::Uri, {}},
    {LineField::Text, "\" />\r\n"},
}};

constexpr std::array<LinePart, 5> SCRIPT_LINE{{
    {LineField::Text, "      var "},
    {LineField::Variable, {}},
    {LineField::Text, " = \""},
    {LineField::Uri, {}},
    {LineField::Text, "\";\r\n"},
}};

constexpr PageFormSpec FORMS[] = {
    {
        "images",
        "<html>\r\n"
        "  <head>\r\n",
        "    <title>%</title>\r\n",
        "  </head>\r\n"
        "  <body>\r\n",
        IMAGE_LINE,
        {},
        {},
        "  </body>\r\n"
        "</html>\r\n",
        escapeHtml,
        false,
        "a page of one image per file (the default)",
        MimeTypes::Classic,
    },
    {
        "javascript",
        "<html>\r\n"
        "  <head>\r\n",
        "    <title>%</title>\r\n",
        "    <script type=\"text/javascript\">\r\n"
        "      <!--\r\n",
        SCRIPT_LINE,
        {},
        {},
        "      //-->\r\n"
        "    </script>\r\n"
        "  </head>\r\n"
        "  <body>\r\n"
        "    <noscript>Your browser does not support JavaScript!</noscript>\r\n"
        "  </body>\r\n"
        "</html>\r\n",
        escapeHtml,
        true,
        "a page of one JavaScript variable per file, as -JavaScript",
        MimeTypes::Classic,
    },
};

}  // namespace

// One entry a form, in the order of PageForm.
static_assert(std::size(FORMS) == static_cast<std::size_t>(PageForm::Count));

const PageFormSpec& pageForm(PageForm form) { return FORMS[static_cast<std::size_t>(form)]; }

PageForm pageFormNamed(std::string_view name) {
  std::size_t at = 0;
  while (at < std::size(FORMS) && FORMS[at].name != name) ++at;
  return static_cast<PageForm>(at);
}

void escapeHtml(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
}

void fieldText(LineField field, const LineFields& fields, Escaper escape, std::string& text) {
  text.clear();
  switch (field) {
    case LineField::Name: escape(fields.name, text); break;
    case LineField::Variable: text.assign(fields.variable); break;
    case LineField::MimeType: escape(fields.mimeType, text); break;
    case LineField::Size: text.assign(std::to_string(fields.size)); break;
    case LineField::Text:
    case LineField::Uri: break;
  }
}

std::string fillLine(std::span<const LinePart> parts, const LineFields& fields, Escaper escape,
                     std::string_view uriText) {
  std::string line;
  std::string text;
  for (const LinePart& part : parts) {
    if (part.field == LineField::Text) {
      line += part.text;
    } else if (part.field == LineField::Uri) {
      line.append(fields.uriHead).append(uriText);
    } else {
      fieldText(part.field, fields, escape, text);
      line += text;
    }
  }
  return line;
}

}  // namespace quorrin
