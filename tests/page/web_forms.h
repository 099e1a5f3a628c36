#pragma once
// What the tests of the style sheet and the JSON object share: their lines
// as the tests expect them, and the options these forms run with.

#include <string>
#include <utility>
#include <vector>

#include "page/page_writer.h"
#include "support/console_in_temp_dir.h"
#include "support/pipeline_pages.h"

#define FFFD_TEXT "\xEF\xBF\xBD"

namespace quorrin::testing {

class WebForms : public ConsoleInTempDir<> {};

inline std::string cssRule(const std::string& name, const std::string& uri) {
  return "." + name + "{background-image:url(\"" + uri + "\")}\r\n";
}

// The JSON object of (key, URI) pairs, keys already escaped.
inline std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "{";
  for (std::size_t i = 0; i < entries.size(); ++i)
    text += std::string(i == 0 ? "" : ",") + "\r\n  \"" + entries[i].first + "\": \"" + entries[i].second + "\"";
  return text + "\r\n}\r\n";
}

inline PageOptions optionsFor(PageForm form, bool hex) {
  PageOptions options = optionsOf(form, hex, 1);
  options.mime = MimeTypes::Standard;  // these forms' own default
  return options;
}

}  // namespace quorrin::testing
