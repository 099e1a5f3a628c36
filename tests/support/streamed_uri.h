#pragma once
// One file run through the file source as the page writer runs it, on the
// writing thread alone: the URI it hands on, gathered whole, with what the
// source says about the file.

#include <cstddef>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "page/file_source.h"
#include "page/variable_names.h"

namespace quorrin::testing {

struct StreamedUri {
  bool opened = false;
  bool written = false;
  std::string variable;
  std::string uri;
  std::size_t uriLength = 0;           // what the source announced once open
  std::vector<std::size_t> progress;   // input bytes done after each piece
  std::string reason;                  // why it failed, when it did
};

inline StreamedUri streamUri(const std::string& name, UriEncoding encoding,
                             const UriSink& refuse = nullptr) {
  StreamedUri out;
  const std::vector<std::string> names{name};
  FileSource source(names, encoding, MimeTypes::Classic, PagePlan{}, false);
  SourceFile file;
  out.opened = source.next(name, file);
  if (!out.opened) {
    out.reason = file.reason;
    return out;
  }
  out.variable = variableNameFor(name);
  out.uriLength = file.head.size() + uriTextLength(file.length, encoding);
  out.uri = file.head;
  OutputFile none;
  out.written = source.write(
      file,
      refuse ? refuse : UriSink([&out](std::string_view piece) {
        out.uri += piece;
        return true;
      }),
      none, 0, [&out](std::size_t done) { out.progress.push_back(done); });
  if (!out.written) out.reason = file.reason;
  return out;
}

}  // namespace quorrin::testing
