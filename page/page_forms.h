#pragma once
// The forms a page can take, as data: each one entry of one table, with the
// texts around its lines, the parts of a line, and the escaper of its
// language. The page writer knows no form by name; a new form is a new
// entry here and its value of PageForm.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "encoding/mime_types.h"

namespace quorrin {

/// What the page holds per file.
enum class PageForm {
  Images,      ///< one image per file
  JavaScript,  ///< one variable per file, in a script block
  Css,         ///< a style sheet: one class per file, its URI the background image
  Json,        ///< one JSON object: each file's name and its URI
  Count,       ///< the number of forms; no form
};

/// What one part of a line holds.
enum class LineField : unsigned char {
  Text,      ///< the part's own text, as it is
  Name,      ///< the file's name, escaped for the form's language
  Variable,  ///< the variable made from the name (unique in the page where the form says so)
  MimeType,  ///< "image/png"
  Size,      ///< the file's length in bytes, in decimal
  Uri,       ///< the whole data: URI, head and text
};

struct LinePart {
  LineField field = LineField::Text;
  std::string_view text;  ///< for Text
};

/// Appends `text` to `out` as a string of the form's language may hold it.
using Escaper = void (*)(std::string_view text, std::string& out);

/// The variable a form makes from a file's name, before it is made unique.
using VariableRule = std::string (*)(std::string_view name);

/// One page form. The texts hold their own line ends (CR LF).
struct PageFormSpec {
  std::string_view name;               ///< as a long option would spell it ("images")
  std::string_view head;               ///< up to where a title line goes
  std::string_view titleLine;          ///< a title line, its "%" the escaped title; written only for a title; empty: the form has none
  std::string_view headRest;           ///< the rest of the head, up to the first line
  std::span<const LinePart> line;      ///< one file's line, its line end included
  std::span<const LinePart> otherLine; ///< the line of a file that is no picture; empty: `line`
  std::string_view separator;          ///< between two lines, before the second
  std::string_view foot;               ///< after the last line
  Escaper escape;                      ///< of names and titles
  bool uniqueVariables;                ///< a variable met again gets a suffix
  std::string_view description;        ///< what --help says it writes
  MimeTypes mime;                      ///< its MIME rule where no --mime is given
  std::string_view suffix;             ///< of the page's file name (".html")
  VariableRule variable;               ///< the variable of a name
  Escaper escapeVariable;              ///< of variables for the page; null: as they are
};

/// The entry of `form`.
const PageFormSpec& pageForm(PageForm form);

/// The form whose entry is called `name`; PageForm::Count for none.
PageForm pageFormNamed(std::string_view name);

/// HTML text and attribute values: & < > " ' as character references.
void escapeHtml(std::string_view text, std::string& out);

/// What a line's fields hold for one file, the URI's text aside.
struct LineFields {
  std::string_view name;
  std::string_view variable;
  std::string_view mimeType;
  std::uint64_t size = 0;
  std::string_view uriHead;
};

/// Puts the text of `field` for `fields` under `escape` in `text`, whose
/// room is kept for the next file; empty for Text and Uri.
void fieldText(LineField field, const LineFields& fields, Escaper escape, std::string& text);

/// The whole line of `parts` for `fields` with `uriText` as the URI's text:
/// for tests and small lines; the page streams its URIs instead.
std::string fillLine(std::span<const LinePart> parts, const LineFields& fields, Escaper escape,
                     std::string_view uriText);

}  // namespace quorrin
