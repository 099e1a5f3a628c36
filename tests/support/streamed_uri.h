#pragma once
// One file run through the URI stream as the page writer runs it: the URI it
// hands on, gathered whole, with what the stream says about the file.

#include <cstddef>
#include <string>
#include <vector>

#include "page/data_uri.h"

namespace quorrin::testing {

struct StreamedUri {
  bool opened = false;
  bool written = false;
  std::string variable;
  std::string uri;
  std::size_t uriLength = 0;           // what the stream announced once open
  std::vector<std::size_t> progress;   // input bytes done after each piece
  std::string reason;                  // why it failed, when it did
};

inline StreamedUri streamUri(UriStream& stream, const std::string& name, int hexMode) {
  StreamedUri out;
  out.opened = stream.open(name, hexMode) == 1;
  if (!out.opened) {
    out.reason = stream.failureReason();
    return out;
  }
  out.variable = stream.variableName();
  out.uriLength = stream.uriLength();
  out.written = stream.write(
      [&out](std::string_view piece) {
        out.uri += piece;
        return true;
      },
      [&out](std::size_t done) { out.progress.push_back(done); });
  if (!out.written) out.reason = stream.failureReason();
  return out;
}

}  // namespace quorrin::testing
