#include "page/page_forms.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "page/gallery_texts.h"
#include "page/text_escapes.h"
#include "page/variable_names.h"
#include "text/ascii_case.h"
#include "text/path_parts.h"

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

// A picture's cell opens it full-size; its name and size stay beneath it.
constexpr std::array<LinePart, 11> GALLERY_LINE{{
    {LineField::Text, "<figure><button><img alt=\""},
    {LineField::Name, {}},
    {LineField::Text, "\" decoding=\"async\" src=\""},
    {LineField::Uri, {}},
    {LineField::Text, "\"></button><figcaption><bdi>"},
    {LineField::Name, {}},
    {LineField::Text, "</bdi><small title=\""},
    {LineField::Size, {}},
    {LineField::Text, " bytes\">"},
    {LineField::ShortSize, {}},
    {LineField::Text, "</small></figcaption></figure>\r\n"},
}};

// Any other file is a link that saves it under its own name.
constexpr std::array<LinePart, 13> GALLERY_FILE_LINE{{
    {LineField::Text, "<a download=\""},
    {LineField::Name, {}},
    {LineField::Text, "\" href=\""},
    {LineField::Uri, {}},
    {LineField::Text, "\"><i>"},
    {LineField::MimeType, {}},
    {LineField::Text, "</i><span><bdi>"},
    {LineField::Name, {}},
    {LineField::Text, "</bdi><small title=\""},
    {LineField::Size, {}},
    {LineField::Text, " bytes\">"},
    {LineField::ShortSize, {}},
    {LineField::Text, "</small></span></a>\r\n"},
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
        .alwaysTitled = false,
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
        .alwaysTitled = false,
    },
    {
        .name = "gallery",
        .head = GALLERY_HEAD,
        .titleLine = "<title>%</title>\r\n"
                     "</head>\r\n"
                     "<body>\r\n"
                     "<header><h1>%</h1><p id=\"count\"></p></header>\r\n",
        .headRest = "<main id=\"grid\">\r\n",
        .line = GALLERY_LINE,
        .otherLine = GALLERY_FILE_LINE,
        .separator = {},
        .foot = GALLERY_FOOT,
        .escape = escapeHtmlUtf8,
        .uniqueVariables = false,
        .description = "a gallery page: a grid of the pictures that opens each full-size, other files as download links",
        .mime = MimeTypes::Standard,
        .suffix = ".html",
        .variable = variableNameFor,
        .escapeVariable = nullptr,
        .alwaysTitled = true,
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
        .alwaysTitled = false,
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
        .alwaysTitled = false,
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
  // The runs between references go out whole: a gallery escapes every name.
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string_view reference;
    switch (text[at]) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&quot;"; break;
      case '\'': reference = "&#39;"; break;
      default: continue;
    }
    out.append(text.substr(from, at - from)).append(reference);
    from = at + 1;
  }
  out.append(text.substr(from));
}

void escapeHtmlUtf8(std::string_view text, std::string& out) {
  // Most names are ASCII: they need no reading as UTF-8, nor the copy it makes.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      escapeHtml(readableUtf8(text), out);
      return;
    }
  }
  escapeHtml(text, out);
}

bool isPictureName(std::string_view name) {
  static constexpr std::string_view PICTURES[] = {"png", "apng", "jpg", "jpeg", "jfif", "gif",
                                                  "webp", "avif", "svg", "bmp", "ico"};
  const std::string_view bare = bareNameOf(name);
  const std::size_t dot = bare.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = bare.substr(dot + 1);
  for (const std::string_view picture : PICTURES) {
    if (extension.size() != picture.size()) continue;
    std::size_t i = 0;
    while (i < picture.size() && toLowerAscii(extension[i]) == picture[i]) ++i;
    if (i == picture.size()) return true;
  }
  return false;
}

std::span<const LinePart> linePartsFor(const PageFormSpec& form, std::string_view name) {
  return form.otherLine.empty() || isPictureName(name) ? form.line : form.otherLine;
}

void appendShortSize(std::uint64_t bytes, std::string& out) {
  if (bytes < 1024) {
    out += std::to_string(bytes);
    out += " B";
    return;
  }
  // In whole numbers, rounded half up, so that every platform prints the
  // same figure.
  static constexpr std::string_view UNITS[] = {" KiB", " MiB", " GiB", " TiB", " PiB", " EiB"};
  for (std::size_t u = 0;; ++u) {
    const unsigned shift = 10 * static_cast<unsigned>(u + 1);
    const std::uint64_t unit = std::uint64_t{1} << shift;
    const std::uint64_t whole = bytes >> shift;
    const std::uint64_t rest = bytes & (unit - 1);  // below 2^60: ten times it still fits
    const std::uint64_t tenths = whole * 10 + (rest * 10 + unit / 2) / unit;
    if (tenths < 1000) {
      out += std::to_string(tenths / 10);
      out += '.';
      out += static_cast<char>('0' + tenths % 10);
      out += UNITS[u];
      return;
    }
    const std::uint64_t rounded = whole + (rest >= unit - rest ? 1 : 0);
    // Past 1023 the next unit says it in fewer figures.
    if (rounded < 1024 || u + 1 == std::size(UNITS)) {
      out += std::to_string(rounded);
      out += UNITS[u];
      return;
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
    case LineField::ShortSize: appendShortSize(fields.size, text); break;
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
