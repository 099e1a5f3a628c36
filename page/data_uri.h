#pragma once
// Turns one file into its JavaScript variable name and its data: URI.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/mime_types.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "system/byte_buffer.h"

namespace quorrin {

/// One file's line contents: `variableName` first, `dataUri` second, as the
/// line template takes them. `release` empties both.
class EmbeddedFile {
 public:
  std::string variableName;
  ByteBuffer dataUri;

  /// Empties both strings; releasing an empty pair does nothing.
  void release();
};

/// Receives a URI piece by piece, in order; false refuses the piece and
/// stops the encoding.
using UriSink = std::function<bool(std::string_view piece)>;
/// Told, after each piece went to the sink, how many input bytes are in.
using UriProgress = std::function<void(std::size_t inputDone)>;

class EncodePipeline;

/// One file as the pipeline hands it to the writer: how its opening went
/// and, after its pieces, how they went.
struct PlannedFile {
  ReadStatus failure = ReadStatus::Ok;  ///< Ok while the file is good
  std::string reason;                   ///< the words for a failure
  std::string variable;
  std::string head;  ///< "data:image/png;base64,"
  std::size_t length = 0;
  bool whole = false;  ///< its text is to be written at its place in the page (writeAt)
};

/// One file's URI, encoded and handed on piece by piece as the file is read,
/// so that no buffer ever holds a whole URI: the memory is one piece of a few
/// hundred KiB, kept for the next file of the run.
///
/// With `plan`, the files of a whole page are read and encoded ahead on
/// worker threads, and open and write take them in that order.
class UriStream {
 public:
  UriStream();
  ~UriStream();
  UriStream(const UriStream&) = delete;
  UriStream& operator=(const UriStream&) = delete;

  /// Has `workers` threads read and encode `names` ahead, in this order;
  /// open must then be given the same names in the same order. False (and
  /// each file read when it is opened, as without plan) when no thread or
  /// memory could be had, or `workers` is 0.
  /// With `placingHelpers`, on a page whose text can be written at its
  /// places (one that canTakeBack), the large files' text is written there
  /// by that many threads and the writer together (placed, writeAt), where
  /// they can start.
  bool plan(const std::vector<std::string>& names, int hexMode, MimeTypes mime, unsigned workers,
            unsigned placingHelpers = 0);
  /// Opens the file `name` for encoding (Base64 when `hexMode` is 0,
  /// percent-hex otherwise): 1 when it can be encoded, 0 when it cannot (not
  /// an ordinary file, unreadable, empty, 4 GiB or more); failureReason then
  /// says why. The URI's MIME type follows `mime`.
  int open(const std::string& name, int hexMode, MimeTypes mime = MimeTypes::Classic);
  /// The file's variable name, once open.
  const std::string& variableName() const { return variable_; }
  /// Its URI's MIME type ("image/png"), once open: the head without "data:"
  /// and the separator.
  std::string_view mimeType() const {
    const std::size_t separator = hexMode_ != 0 ? 1 : 8;  // "," or ";base64,"
    return std::string_view(head_).substr(5, head_.size() - 5 - separator);
  }
  /// The input's length and the whole URI's, once open.
  std::size_t inputLength() const { return length_; }
  std::size_t uriLength() const { return head_.size() + textOf(length_); }
  /// Hands the whole URI to `sink`, the MIME head first, telling `progress`
  /// (when set) after every piece. False when the file failed or ended early
  /// (inputFailed) or the sink refused a piece; what the sink took so far is
  /// then not a whole URI. The file is closed.
  bool write(const UriSink& sink, const UriProgress& progress = nullptr);
  /// True when the open file's text is to be written at its place in the
  /// page, with writeAt, its head first through the page's own writes.
  bool placed() const { return pipeline_ != nullptr && current_.whole; }
  /// The URI's head, once open: "data:image/png;base64,".
  const std::string& head() const { return head_; }
  /// For a placed file: writes the URI's text, its head left out, at `at`
  /// on `page`, telling `progress` (when set) as write does. False as write
  /// is; a piece the page refused fails `page`. The file is closed.
  bool writeAt(OutputFile& page, std::uint64_t at, const UriProgress& progress = nullptr);
  /// True when the last write failed because of the file, not the sink.
  bool inputFailed() const { return inputFailed_; }
  /// Why the last open or write failed because of the file: the system's
  /// words where it gave any, else a short sentence of the same kind.
  std::string failureReason() const;

 private:
  std::size_t textOf(std::size_t count) const;
  bool writeReadingAhead(const UriSink& sink, const UriProgress& progress, std::size_t piece, bool& started);
  bool fail(ReadStatus status, bool fileSaid = false);

  InputFile file_;
  std::string variable_;
  std::string head_;
  int hexMode_ = 0;
  bool inputFailed_ = false;
  ReadStatus failure_ = ReadStatus::Ok;
  bool fileSaid_ = false;  // the file's own words say why
  std::size_t length_ = 0;
  ByteBuffer piece_;
  ByteBuffer nextPiece_;  // filled by the reading thread while piece_ is written
  std::unique_ptr<EncodePipeline> pipeline_;
  PlannedFile current_;
};

/// Input bytes per piece of a streamed URI, a whole number of 3-byte groups:
/// its text fills one write of the page and stays in cache between the read
/// and the write.
constexpr std::size_t URI_PIECE = 3 << 17;
/// Files from this length on are read a piece ahead on a thread of their
/// own; for smaller ones a thread costs more than the overlap brings.
constexpr std::size_t URI_READ_AHEAD_FROM = 4 * URI_PIECE;
/// Opens `name` for encoding: it must be an ordinary file as a listing
/// yields it. `fileSaid` tells whether the file's own failureReason says why
/// it was refused.
ReadStatus openForEncoding(InputFile& file, const std::string& name, bool& fileSaid);
/// The words for a file refused or failed with `status`: `systemWords` when
/// there are any, else a short sentence of the same kind.
std::string failureWords(ReadStatus status, std::string systemWords);
/// The URI's head for `name`: its MIME prefix and the separator.
std::string uriHead(std::string_view name, int hexMode, MimeTypes mime);

/// The MIME prefix for `name` ("data:image/png", "data:text/html", ...).
std::string mimePrefix(std::string_view name, MimeTypes rule = MimeTypes::Classic);
/// The MIME type alone ("image/png", "text/html", ...).
std::string mimeTypeOf(std::string_view name, MimeTypes rule = MimeTypes::Classic);
/// "jsFile" followed by the name's ASCII letters and digits, lower case, the
/// first of them upper case.
std::string variableNameFor(std::string_view name);

/// Length of the Base64 text of `length` bytes; the same for percent-hex.
inline std::size_t base64Length(std::size_t length) { return (length + 2) / 3 * 4; }
inline std::size_t percentHexLength(std::size_t length) { return length * 3; }
/// Either of them, as `hexMode` chooses (non-zero for percent-hex).
inline std::size_t uriTextLength(std::size_t length, int hexMode) {
  return hexMode != 0 ? percentHexLength(length) : base64Length(length);
}
/// Puts `count` input bytes at `into`: those from `offset` on; `last` marks
/// the final piece. False when they cannot be had.
using InputFill = std::function<bool(char* into, std::size_t offset, std::size_t count, bool last)>;

/// Encodes `length` input bytes in place: `text` holds base64Length(length)
/// bytes (percentHexLength(length) when `hexMode` is non-zero), and `fill`
/// brings the input, in order and in pieces, into the back of it, where each
/// piece is encoded while still in cache. Spares a second buffer the size of
/// the input. False when `fill` failed; the text is then incomplete.
bool encodeInPlace(char* text, std::size_t length, int hexMode, const InputFill& fill);

}  // namespace quorrin
