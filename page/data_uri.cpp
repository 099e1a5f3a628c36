#include "page/data_uri.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "encoding/encode_kernels.h"
#include "files/input_file.h"
#include "files/listing.h"
#include "files/output_file.h"
#include "page/encode_pipeline.h"
#include "page/piece_reader.h"
#include "selection/file_selection.h"
#include "text/ascii_case.h"

namespace quorrin {

namespace {

constexpr std::string_view IMAGE_EXTENSIONS = "bmp*png*gif*jpg*jpeg*tga";
constexpr std::string_view AUDIO_EXTENSIONS = "mp4*ogg";

bool isAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Only ordinary files are encoded. The opened file's own attributes decide
// (InputFile::open with ordinaryOnly), which spares a look-up per file; a
// name holding "*" or "?" must also be yielded by the listing itself, not
// merely some other entry that it happens to match.
bool listedAsOrdinary(const std::string& name) {
  if (name.find_first_of("*?") == std::string::npos) return true;
  if (!fileExists(name, false)) return false;
  const std::vector<std::string> listed = listDirectory(name, ListFilter::Plain);
  const std::size_t slash = name.rfind('/');
  const std::string_view bare =
      slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  return std::find(listed.begin(), listed.end(), bare) != listed.end();
}

// Largest input accepted: the length is a 32-bit count, and its URI (four
// bytes per three in Base64, three per byte in hex, plus a short prefix) has
// to be countable too.
std::uint64_t inputLimit() {
  const std::uint64_t count32 = 0xFFFFFFFFu;
  const std::uint64_t addressable = (static_cast<std::uint64_t>(SIZE_MAX) - 64) / 3;
  return std::min(count32, addressable);
}

}  // namespace

void EmbeddedFile::release() {
  variableName.clear();
  dataUri.clear();
}

namespace {

// In place, the text grows from the front while the input waits at the back:
// the reader leads the writer by (length - i) / 3 bytes in Base64 and by
// 2 (length - i) in hex. The last few KiB are set aside first, so the kernels
// always run with a lead far beyond what they read ahead.
constexpr std::size_t IN_PLACE_TAIL = 3072;
// Input per piece: a whole number of 3-byte groups that stays in cache
// between its read and its encoding.
constexpr std::size_t IN_PLACE_PIECE = 3 << 17;

using Kernel = void (*)(const unsigned char*, std::size_t, char*);

}  // namespace

bool encodeInPlace(char* text, std::size_t length, int hexMode, const InputFill& fill) {
  if (length == 0) return true;
  const Kernel kernel = hexMode != 0 ? encodePercentHexFast : encodeBase64Fast;
  const std::size_t textPerGroup = hexMode != 0 ? 9 : 4;  // text of 3 input bytes
  const std::size_t textLength = uriTextLength(length, hexMode);
  char* const back = text + textLength - length;
  const auto* input = reinterpret_cast<const unsigned char*>(back);

  // The part encoded where it lies is a whole number of 3-byte groups.
  const std::size_t head = length > IN_PLACE_TAIL + 3 ? (length - IN_PLACE_TAIL) / 3 * 3 : 0;
  const std::size_t tailLength = length - head;
  unsigned char tail[IN_PLACE_TAIL + 3];
  if (length <= IN_PLACE_PIECE) {
    // Small enough to stay in cache whole: one read brings all of it. The
    // tail is set aside before the text of the head grows towards it.
    if (!fill(back, 0, length, true)) return false;
    std::memcpy(tail, input + head, tailLength);
    if (head > 0) kernel(input, head, text);
    kernel(tail, tailLength, text + head / 3 * textPerGroup);
    return true;
  }
  for (std::size_t done = 0; done < head;) {
    const std::size_t count = std::min(IN_PLACE_PIECE, head - done);
    if (!fill(back + done, done, count, false)) return false;
    kernel(input + done, count, text + done / 3 * textPerGroup);
    done += count;
  }
  if (!fill(back + head, head, tailLength, true)) return false;
  std::memcpy(tail, input + head, tailLength);
  kernel(tail, tailLength, text + head / 3 * textPerGroup);
  return true;
}

namespace {

constexpr std::size_t STREAM_PIECE = URI_PIECE;
static_assert(STREAM_PIECE == IN_PLACE_PIECE);

}  // namespace

bool UriStream::fail(ReadStatus status, bool fileSaid) {
  failure_ = status;
  fileSaid_ = fileSaid;
  file_.close();
  return false;
}

ReadStatus openForEncoding(InputFile& file, const std::string& name, bool& fileSaid) {
  fileSaid = false;
  file.close();
  if (name.empty() || !listedAsOrdinary(name)) return ReadStatus::CannotOpen;
  const ReadStatus opened = file.open(name, inputLimit(), true);
  fileSaid = opened != ReadStatus::Ok;
  return opened;
}

std::string failureWords(ReadStatus status, std::string systemWords) {
  if (!systemWords.empty()) return systemWords;
  switch (status) {
    case ReadStatus::Ok: return {};
    case ReadStatus::Empty: return "Empty file";
    case ReadStatus::TooLarge: return "File too large";
    case ReadStatus::ReadFailed: return "File changed while it was read";
    case ReadStatus::NoMemory: return "Out of memory";
    case ReadStatus::CannotOpen: break;
  }
  return "Not an ordinary file";
}

std::string uriHead(std::string_view name, int hexMode, MimeTypes mime) {
  return mimePrefix(name, mime) + (hexMode != 0 ? "," : ";base64,");
}

UriStream::UriStream() = default;
UriStream::~UriStream() = default;

bool UriStream::plan(const std::vector<std::string>& names, int hexMode, MimeTypes mime, unsigned workers,
                     unsigned placingHelpers) {
  pipeline_.reset();
  if (workers == 0) return false;
  try {
    pipeline_ = std::make_unique<EncodePipeline>();
    if (placingHelpers > 0) pipeline_->placeLargeFiles(placingHelpers, hexMode);
    if (!pipeline_->start(names, hexMode, mime, workers)) pipeline_.reset();
  } catch (const std::bad_alloc&) {
    pipeline_.reset();
  }
  return pipeline_ != nullptr;
}

int UriStream::open(const std::string& name, int hexMode, MimeTypes mime) {
  inputFailed_ = false;
  failure_ = ReadStatus::Ok;
  hexMode_ = hexMode;
  if (pipeline_) {
    if (!pipeline_->next(name, current_)) return fail(current_.failure);
    variable_ = current_.variable;
    head_ = current_.head;
    length_ = current_.length;
    return 1;
  }
  bool fileSaid = false;
  try {
    const ReadStatus opened = openForEncoding(file_, name, fileSaid);
    if (opened != ReadStatus::Ok) return fail(opened, fileSaid);
    variable_ = variableNameFor(name);
    head_ = uriHead(name, hexMode, mime);
  } catch (const std::bad_alloc&) {
    return fail(ReadStatus::NoMemory);
  }
  length_ = file_.length();
  return 1;
}

std::string UriStream::failureReason() const {
  if (failure_ == ReadStatus::Ok) return {};
  if (pipeline_) return current_.reason;
  return failureWords(failure_, fileSaid_ ? file_.failureReason() : std::string());
}

std::size_t UriStream::textOf(std::size_t count) const {
  return uriTextLength(count, hexMode_);
}

bool UriStream::write(const UriSink& sink, const UriProgress& progress) {
  inputFailed_ = false;
  failure_ = ReadStatus::Ok;
  if (pipeline_) {
    if (pipeline_->write(sink, progress, current_)) return true;
    inputFailed_ = current_.failure != ReadStatus::Ok;
    failure_ = current_.failure;
    return false;
  }
  const std::size_t length = file_.length();
  const std::size_t piece = std::min(length, STREAM_PIECE);
  if (!piece_.resize(textOf(piece))) {
    inputFailed_ = true;  // no memory for it: the file cannot be encoded
    return fail(ReadStatus::NoMemory);
  }
  if (!sink(head_)) {
    file_.close();
    return false;
  }
  if (length >= URI_READ_AHEAD_FROM) {
    bool started = false;
    const bool written = writeReadingAhead(sink, progress, piece, started);
    if (started) return written;
  }
  for (std::size_t done = 0; done < length;) {
    const std::size_t count = std::min(piece, length - done);
    const bool final = done + count == length;
    const auto readPiece = [this, final](char* into, std::size_t, std::size_t n, bool lastOfPiece) {
      return file_.read(into, n, final && lastOfPiece) == ReadStatus::Ok;
    };
    if (!encodeInPlace(piece_.data(), count, hexMode_, readPiece)) {
      inputFailed_ = true;
      return fail(ReadStatus::ReadFailed, true);
    }
    if (!sink(std::string_view(piece_.data(), textOf(count)))) {
      file_.close();
      return false;
    }
    done += count;
    if (progress) progress(done);
  }
  return true;
}

bool UriStream::writeAt(OutputFile& page, std::uint64_t at, const UriProgress& progress) {
  inputFailed_ = false;
  failure_ = ReadStatus::Ok;
  if (pipeline_->writeAt(page, at, progress, current_)) return true;
  inputFailed_ = current_.failure != ReadStatus::Ok;
  failure_ = current_.failure;
  return false;
}

// A second thread reads the next piece into the back of the other buffer
// while this one encodes and writes the current one, so that the copy out of
// the page cache overlaps the copy into the page. `started` tells whether
// the thread ran; when it could not start, nothing was read or handed on.
bool UriStream::writeReadingAhead(const UriSink& sink, const UriProgress& progress, std::size_t piece,
                                  bool& started) {
  if (!nextPiece_.resize(textOf(piece))) return false;
  const std::size_t length = file_.length();
  const std::size_t pieces = (length + piece - 1) / piece;
  char* const buffers[2] = {piece_.data(), nextPiece_.data()};
  const auto countOf = [&](std::size_t i) { return std::min(piece, length - i * piece); };
  // Piece i's input goes to the back of its text, in buffer i % 2.
  const auto inputOf = [&](std::size_t i) { return buffers[i % 2] + textOf(countOf(i)) - countOf(i); };

  PieceReader reader(file_);
  started = reader.start();
  if (!started) return false;
  reader.post(inputOf(0), countOf(0), pieces == 1);
  // The piece's bytes are in place already: the in-place encoder has nothing
  // left to fetch.
  const auto alreadyThere = [](char*, std::size_t, std::size_t, bool) { return true; };
  bool ok = true;
  for (std::size_t i = 0; i < pieces && ok; ++i) {
    // The other buffer held piece i - 1, which the sink has taken.
    if (i + 1 < pieces) reader.post(inputOf(i + 1), countOf(i + 1), i + 2 == pieces);
    if (!reader.wait(i)) {
      inputFailed_ = true;
      failure_ = ReadStatus::ReadFailed;
      fileSaid_ = true;
      ok = false;
      break;
    }
    const std::size_t count = countOf(i);
    encodeInPlace(buffers[i % 2], count, hexMode_, alreadyThere);
    ok = sink(std::string_view(buffers[i % 2], textOf(count)));
    if (ok && progress) progress(i * piece + count);
  }
  reader.stop();
  file_.close();
  return ok;
}

std::string mimePrefix(std::string_view name, MimeTypes rule) {
  if (rule == MimeTypes::Standard) return "data:" + std::string(standardMimeType(name));
  const std::size_t dot = name.rfind('.');
  std::string extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
  extension = toLowerAscii(extension);
  // A piece of a list selects it, not only a whole entry; the empty
  // extension is taken as found in neither.
  if (!extension.empty()) {
    if (IMAGE_EXTENSIONS.find(extension) != std::string_view::npos) return "data:image/" + extension;
    if (AUDIO_EXTENSIONS.find(extension) != std::string_view::npos) return "data:audio/" + extension;
  }
  return "data:text/html";
}

std::string mimeTypeOf(std::string_view name, MimeTypes rule) { return mimePrefix(name, rule).substr(5); }

std::string variableNameFor(std::string_view name) {
  std::string out = "jsFile";
  for (const char c : name)
    if (isAsciiAlnum(c)) out.push_back(toLowerAscii(c));
  if (out.size() > 6) out[6] = toUpperAscii(out[6]);
  return out;
}

}  // namespace quorrin
