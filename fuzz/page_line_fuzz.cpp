// A page line's fields and the HTML escaper against plain models: a line is
// its parts one after another, every name escaped, the URI as it is; the
// escaper leaves nothing that could end an attribute or begin a tag, and
// undoing its references gives the text back.
// Input: a selector byte, then name, NUL, variable name, NUL, URI.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "page/page_forms.h"

namespace {

std::string unescapeHtml(std::string_view text) {
  static const std::pair<std::string_view, char> references[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [reference, c] : references) {
      if (text.substr(i, reference.size()) == reference) {
        out.push_back(c);
        i += reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      FUZZ_CHECK(text[i] != '&', "a bare & in escaped text");
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::vector<std::string> pieces = quorrin::fuzz::splitOnNul(data + 1, size - 1);
  pieces.resize(3);

  std::string escaped;
  quorrin::escapeHtml(pieces[0], escaped);
  FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos, "escaped text holds a markup character");
  FUZZ_CHECK(unescapeHtml(escaped) == pieces[0], "escaping lost or changed text");

  // The parts of the selected form's line, or parts drawn from the selector.
  const quorrin::PageFormSpec& form =
      quorrin::pageForm((selector & 1) != 0 ? quorrin::PageForm::JavaScript : quorrin::PageForm::Images);
  std::vector<quorrin::LinePart> parts(form.line.begin(), form.line.end());
  if ((selector & 2) != 0) {
    parts.clear();
    for (unsigned bits = selector >> 2, i = 0; i < 3; ++i, bits >>= 2)
      parts.push_back({static_cast<quorrin::LineField>(1 + bits % 4), {}});
    parts.push_back({quorrin::LineField::Uri, {}});
  }
  quorrin::LineFields fields;
  fields.name = pieces[0];
  fields.variable = pieces[1];
  fields.mimeType = "image/png";
  fields.size = size;
  fields.uriHead = "data:image/png;base64,";
  std::string model;
  for (const quorrin::LinePart& part : parts) {
    switch (part.field) {
      case quorrin::LineField::Text: model += part.text; break;
      case quorrin::LineField::Name: model += escaped; break;
      case quorrin::LineField::Variable: model += pieces[1]; break;
      case quorrin::LineField::MimeType: model += "image/png"; break;
      case quorrin::LineField::Size: model += std::to_string(size); break;
      case quorrin::LineField::Uri: model += std::string(fields.uriHead) + pieces[2]; break;
    }
  }
  const std::string line = quorrin::fillLine(parts, fields, quorrin::escapeHtml, pieces[2]);
  FUZZ_CHECK(line == model, line + " against " + model);
  return 0;
}
