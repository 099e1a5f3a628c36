#pragma once
// The one route of a file's bytes into its URI's text, whichever thread
// takes them: the file opened as a listing yields it, each piece read at
// its place and encoded where it lies, and the words for a file that could
// not be embedded.

#include <atomic>
#include <cstdint>
#include <string>

#include "encoding/data_uri.h"
#include "files/input_file.h"
#include "system/bounded_queue.h"

namespace quorrin {

/// The page's input files open at once, told of each one closed, so that an
/// open refused for want of a descriptor can wait for one and try again.
class OpenInputs {
 public:
  void opened() { open_.fetch_add(1); }
  void closed() {
    open_.fetch_sub(1);
    released_.tryPut(0);  // a full queue already holds a wake-up
  }
  /// Waits until one of the page's inputs is closed; false at once when none
  /// is open (no wait would ever end) or the page has stopped.
  bool waitForOne() {
    char released = 0;
    return open_.load() > 0 && released_.take(released);
  }
  /// Ends every wait.
  void stop() { released_.stop(); }

 private:
  std::atomic<int> open_{0};
  BoundedQueue<char> released_{64};
};

/// The longest data: URI a file may have, its head counted (0: any), and
/// the encoding and MIME rule that make its head.
struct UriLimit {
  std::uint64_t most = 0;
  UriEncoding encoding = UriEncoding::Base64;
  MimeTypes mime = MimeTypes::Classic;
};

/// Opens `name` for encoding: it must be an ordinary file as a listing
/// yields it, of 1 byte up to the largest input, whose URI `limit` allows
/// (UriTooLong otherwise, known from its length before any of it is read).
/// `fileSaid` tells whether the file's own failureReason says why it was
/// refused. Refused for want of a descriptor, it waits for one of `inputs`
/// to close and tries again (when `inputs` is given); opened, it counts in
/// `inputs`, which the caller tells when it closes the file.
ReadStatus openForEncoding(InputFile& file, const std::string& name, bool& fileSaid, OpenInputs* inputs = nullptr,
                           const UriLimit& limit = {});

/// Reads `count` input bytes of `input` from `offset` into the back of
/// `text`, which holds uriTextLength(count), and encodes them in place; with
/// `last` they are the file's final bytes, and a file that grew fails. Ok,
/// or ReadFailed with the system's code in `error` (0 when the file ended
/// early or grew). Several threads may call it on one file at once.
ReadStatus encodePiece(const InputFile& input, std::uint64_t offset, std::size_t count, bool last,
                       UriEncoding encoding, char* text, long& error);

/// The words for a file refused or failed with `status`: `systemWords` when
/// there are any, else a short sentence of the same kind.
std::string failureWords(ReadStatus status, std::string systemWords);

}  // namespace quorrin
