#include "encoding/data_uri.h"

#include <algorithm>
#include <cstring>

#include "encoding/encode_kernels.h"
#include "text/ascii_case.h"

namespace quorrin {

namespace {

constexpr std::string_view IMAGE_EXTENSIONS = "bmp*png*gif*jpg*jpeg*tga";
constexpr std::string_view AUDIO_EXTENSIONS = "mp4*ogg";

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

bool encodeInPlace(char* text, std::size_t length, UriEncoding encoding, const InputFill& fill) {
  if (length == 0) return true;
  const bool hex = encoding == UriEncoding::PercentHex;
  const Kernel kernel = hex ? encodePercentHexFast : encodeBase64Fast;
  const std::size_t textPerGroup = hex ? 9 : 4;  // text of 3 input bytes
  const std::size_t textLength = uriTextLength(length, encoding);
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

std::string uriHead(std::string_view name, UriEncoding encoding, MimeTypes mime) {
  return mimePrefix(name, mime) + (encoding == UriEncoding::PercentHex ? "," : ";base64,");
}

std::string mimePrefix(std::string_view name, MimeTypes rule) {
  // A path's folders have no say: its file gets the type it has in a run of
  // its own folder.
  name.remove_prefix(name.rfind('/') + 1);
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

}  // namespace quorrin
