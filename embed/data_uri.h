#pragma once
// Turns one file into its JavaScript variable name and its data: URI.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "embed/byte_buffer.h"
#include "embed/file_system.h"

namespace quorrin {

/// One encoded file: `variableName` first, `dataUri` second. `release`
/// empties both; the memory is kept for the next file of the run.
class EmbeddedFile {
 public:
  std::string variableName;
  ByteBuffer dataUri;

  /// Empties both strings; releasing an empty pair does nothing.
  void release();
  /// Gives all memory back, scratch included.
  void freeMemory();

 private:
  friend int encodeFile(EmbeddedFile& out, const std::string& name, int hexMode);
  ByteBuffer pending_;  // the URI being built, swapped into dataUri on success
};

/// Encodes the file `name` of the current directory: Base64 when `hexMode` is
/// 0, percent-hex otherwise. Returns 1 when `out` was filled, 0 on any failure
/// (not an ordinary file, unreadable, empty, 4 GiB or more, a read that fails
/// or ends early, out of memory); `out` then holds the strings it held before.
int encodeFile(EmbeddedFile& out, const std::string& name, int hexMode);

/// Receives a URI piece by piece, in order; false refuses the piece and
/// stops the encoding.
using UriSink = std::function<bool(std::string_view piece)>;

/// One file's URI, encoded and handed on piece by piece as the file is read,
/// so that no buffer ever holds a whole URI: the memory is one piece of a few
/// hundred KiB, kept for the next file of the run.
class UriStream {
 public:
  /// Opens the file `name` for encoding (Base64 when `hexMode` is 0,
  /// percent-hex otherwise): 1 when it can be encoded, 0 when encodeFile
  /// would refuse it (not an ordinary file, unreadable, empty, too large).
  int open(const std::string& name, int hexMode);
  /// The file's variable name, once open.
  const std::string& variableName() const { return variable_; }
  /// Hands the whole URI to `sink`, the MIME head first. False when the file
  /// failed or ended early (inputFailed) or the sink refused a piece; what
  /// the sink took so far is then not a whole URI. The file is closed.
  bool write(const UriSink& sink);
  /// True when the last write failed because of the file, not the sink.
  bool inputFailed() const { return inputFailed_; }
  /// Gives the pieces' memory back.
  void freeMemory();

 private:
  std::size_t textOf(std::size_t count) const;
  bool writeReadingAhead(const UriSink& sink, std::size_t piece, bool& started);

  InputFile file_;
  std::string variable_;
  std::string head_;
  int hexMode_ = 0;
  bool inputFailed_ = false;
  ByteBuffer piece_;
  ByteBuffer nextPiece_;  // filled by the reading thread while piece_ is written
};

/// The MIME prefix for `name` ("data:image/png", "data:text/html", ...).
std::string mimePrefix(std::string_view name);
/// "jsFile" followed by the name's ASCII letters and digits, lower case, the
/// first of them upper case.
std::string variableNameFor(std::string_view name);

/// Length of the Base64 text of `length` bytes; the same for percent-hex.
inline std::size_t base64Length(std::size_t length) { return (length + 2) / 3 * 4; }
inline std::size_t percentHexLength(std::size_t length) { return length * 3; }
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
