// fillTemplate against a plain model: the first "%" becomes the variable
// name, every later one the URI, everything else is copied.
// Input: a selector byte, then template, NUL, variable name, NUL, URI. Even
// selectors use the template from the input; odd ones one of the page forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "page/data_uri.h"
#include "page/page_writer.h"

namespace {

std::string modelFill(std::string_view lineTemplate, std::string_view variable, std::string_view uri) {
  std::string line;
  bool first = true;
  for (const char c : lineTemplate) {
    if (c != '%') {
      line.push_back(c);
    } else {
      line += first ? variable : uri;
      first = false;
    }
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::vector<std::string> pieces = quorrin::fuzz::splitOnNul(data + 1, size - 1);
  pieces.resize(3);

  std::string lineTemplate = pieces[0];
  if (selector & 1) lineTemplate = std::string(quorrin::pageTexts((selector & 2) != 0 ? quorrin::PageForm::JavaScript : quorrin::PageForm::Images).lineTemplate);

  quorrin::EmbeddedFile file;
  file.variableName = pieces[1];
  FUZZ_CHECK(file.dataUri.append(pieces[2]), "no memory for a small URI");

  const std::string line = quorrin::fillTemplate(lineTemplate, file);
  FUZZ_CHECK(line == modelFill(lineTemplate, pieces[1], pieces[2]),
             lineTemplate + " | " + pieces[1] + " | " + pieces[2] + " => " + line);
  // Filling reads the pair; it never changes it.
  FUZZ_CHECK(file.variableName == pieces[1], file.variableName);
  FUZZ_CHECK(file.dataUri.view() == pieces[2], file.dataUri.view());

  file.release();
  FUZZ_CHECK(file.variableName.empty() && file.dataUri.empty(), "release left text behind");
  file.release();
  return 0;
}
