/*
 * Holds the fixed text of the four page forms in one constant table and builds a file's line from
 * it. A form is looked up by name to get its PageForm value, and that value indexes the table. Its
 * line is a row of parts, each either literal text or a field; fillLine walks the row, takes
 * literals and the URI itself and leaves the other fields to fieldText, which applies the caller's
 * escaper where one is needed. Nothing here changes after start-up, so results depend on the
 * arguments alone.
 */
#include "page/page_forms.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "page/text_escapes.h"
#include "page/variable_names.h"

namespace quorrin {

namespace {

// Literal parts reach the page unescaped, so their quotes are what bounds the fields between them.
constexpr std::array<LinePart, 5> IMAGE_LINE{{
    {LineField::Text, "    <img alt=\""},
    {LineField::Variable, {}},
    {LineField::Text, "\" src=\""},
    {LineField::Uri, {}},
    {LineField::Text, "\" />\r\n"},
}};

// The variable stands here as a bare identifier, outside quotes. Two files sharing one would
// declare it twice and the later URI would win, hence uniqueVariables in this form.
constexpr std::array<LinePart, 5> SCRIPT_LINE{{
    {LineField::Text, "      var "},
    {LineField::Variable, {}},
    {LineField::Text, " = \""},
    {LineField::Uri, {}},
    {LineField::Text, "\";\r\n"},
}};

constexpr std::array<LinePart, 5> CSS_LINE{{
    {LineField::Text, "."},
    {LineField::Variable, {}},
    {LineField::Text, "{background-image:url(\""},
    {LineField::Uri, {}},
    {LineField::Text, "\")}\r\n"},
}};

// The separator ends the line before; the foot ends the last one.
constexpr std::array<LinePart, 5> JSON_LINE{{
    {LineField::Text, "\r\n  \""},
    {LineField::Variable, {}},
    {LineField::Text, "\": \""},
    {LineField::Uri, {}},
    {LineField::Text, "\""},
}};

// The position of an entry is its PageForm value. The assertion below checks only the count, so
// two swapped entries would still build and give the wrong form. Only JSON has a separator, since
// it allows no comma after the last member: two files give "{", line, ",", line, foot.
constexpr PageFormSpec FORMS[] = {
    {
        .name = "images",
        .head = "<html>\r\n"
                "  <head>\r\n",
        .titleLine = "    <title>%</title>\r\n",
        .headRest = "  </head>\r\n"
                    "  <body>\r\n",
        .line = IMAGE_LINE,
        .otherLine = {},
        .separator = {},
        .foot = "  </body>\r\n"
                "</html>\r\n",
        .escape = escapeHtml,
        .uniqueVariables = false,
        .description = "a page of one image per file (the default)",
        .mime = MimeTypes::Classic,
        .suffix = ".html",
        .variable = variableNameFor,
        .escapeVariable = nullptr,
    },
    {
        .name = "javascript",
        .head = "<html>\r\n"
                "  <head>\r\n",
        .titleLine = "    <title>%</title>\r\n",
        .headRest = "    <script type=\"text/javascript\">\r\n"
                    "      <!--\r\n",
        .line = SCRIPT_LINE,
        .otherLine = {},
        .separator = {},
        .foot = "      //-->\r\n"
                "    </script>\r\n"
                "  </head>\r\n"
                "  <body>\r\n"
                "    <noscript>Your browser does not support JavaScript!</noscript>\r\n"
                "  </body>\r\n"
                "</html>\r\n",
        .escape = escapeHtml,
        .uniqueVariables = true,
        .description = "a page of one JavaScript variable per file, as -JavaScript",
        .mime = MimeTypes::Classic,
        .suffix = ".html",
        .variable = variableNameFor,
        .escapeVariable = nullptr,
    },
    {
        // The variable rule gives a class of ASCII letters and digits after
        // "jsFile": a valid identifier as it is; the escape keeps it one.
        .name = "css",
        .head = {},
        .titleLine = {},
        .headRest = {},
        .line = CSS_LINE,
        .otherLine = {},
        .separator = {},
        .foot = {},
        .escape = escapeCssString,
        .uniqueVariables = true,
        .description = "a style sheet: one class per file, its URI the background image (file name ends .css)",
        .mime = MimeTypes::Standard,
        .suffix = ".css",
        .variable = variableNameFor,
        .escapeVariable = escapeCssIdentifier,
    },
    {
        // Keyed by the name itself, as the report reads it.
        .name = "json",
        .head = "{",
        .titleLine = {},
        .headRest = {},
        .line = JSON_LINE,
        .otherLine = {},
        .separator = ",",
        .foot = "\r\n}\r\n",
        .escape = escapeJson,
        .uniqueVariables = true,
        .description = "one JSON object: each file's name and its URI, in page order (file name ends .json)",
        .mime = MimeTypes::Standard,
        .suffix = ".json",
        .variable = readableUtf8,
        .escapeVariable = escapeJson,
    },
};

}  // namespace

// One entry a form, in the order of PageForm.
static_assert(std::size(FORMS) == static_cast<std::size_t>(PageForm::Count));

// Unchecked index: Count, which pageFormNamed gives for an unknown name, must be turned away
// before this call.
const PageFormSpec& pageForm(PageForm form) { return FORMS[static_cast<std::size_t>(form)]; }

// Compares exactly, case included: "css" stops at 2, while "CSS" runs through to 4, which equals
// PageForm::Count and means no such form.
PageForm pageFormNamed(std::string_view name) {
  std::size_t at = 0;
  while (at < std::size(FORMS) && FORMS[at].name != name) ++at;
  return static_cast<PageForm>(at);
}

// Appends to `out` without clearing it. Each input character is looked at once, so the "&" of an
// added entity is not escaped again, but text that is already escaped would be: "&lt;" becomes
// "&amp;lt;".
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
  // Escapers append, so without this the second field of a line would begin with the first one's
  // text.
  text.clear();
  switch (field) {
    case LineField::Name: escape(fields.name, text); break;
    // Copied as it stands, so the caller must supply a variable already fit for its place in the
    // line.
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
      // The URI bypasses the escaper: head and text go in byte for byte, one straight after the
      // other.
      line.append(fields.uriHead).append(uriText);
    } else {
      fieldText(part.field, fields, escape, text);
      line += text;
    }
  }
  return line;
}

}  // namespace quorrin
