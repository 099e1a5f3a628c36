#include "embed/data_uri.h"

#include <algorithm>
#include <new>
#include <vector>

#include "embed/encode_kernels.h"
#include "embed/file_selection.h"
#include "embed/file_system.h"

namespace quorrin {

namespace {

constexpr std::string_view IMAGE_EXTENSIONS = "bmp*png*gif*jpg*jpeg*tga";
constexpr std::string_view AUDIO_EXTENSIONS = "mp4*ogg";

bool isAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The existence test speaks in patterns: a name holding "*" or "?" must be
// yielded itself, not merely some other entry that it happens to match.
bool listedAsOrdinary(const std::string& name) {
  if (!fileExists(name, false)) return false;
  if (name.find_first_of("*?") == std::string::npos) return true;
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

void EmbeddedFile::freeMemory() {
  variableName.clear();
  variableName.shrink_to_fit();
  dataUri.freeMemory();
  input_.freeMemory();
  pending_.freeMemory();
}

// The kernels pick the processor's fastest encoder once; all give the same bytes.
void encodeBase64(const unsigned char* in, std::size_t length, char* out) {
  encodeBase64Fast(in, length, out);
}

void encodePercentHex(const unsigned char* in, std::size_t length, char* out) {
  encodePercentHexFast(in, length, out);
}

std::string mimePrefix(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  std::string extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (char& c : extension) c = lowerAscii(c);
  // A piece of a list selects it, not only a whole entry; the empty
  // extension is taken as found in neither.
  if (!extension.empty()) {
    if (IMAGE_EXTENSIONS.find(extension) != std::string_view::npos) return "data:image/" + extension;
    if (AUDIO_EXTENSIONS.find(extension) != std::string_view::npos) return "data:audio/" + extension;
  }
  return "data:text/html";
}

std::string variableNameFor(std::string_view name) {
  std::string out = "jsFile";
  for (const char c : name)
    if (isAsciiAlnum(c)) out.push_back(lowerAscii(c));
  if (out.size() > 6 && out[6] >= 'a' && out[6] <= 'z') out[6] = static_cast<char>(out[6] - 'a' + 'A');
  return out;
}

int encodeFile(EmbeddedFile& out, const std::string& name, int hexMode) {
  if (name.empty()) return 0;
  try {
    if (!listedAsOrdinary(name)) return 0;

    ByteBuffer& input = out.input_;
    if (readWholeFile(name, input, inputLimit()) != ReadStatus::Ok) return 0;

    std::string variable = variableNameFor(name);
    const std::string prefix = mimePrefix(name);
    const std::string_view separator = hexMode != 0 ? std::string_view(",") : std::string_view(";base64,");
    const std::size_t textLength =
        hexMode != 0 ? percentHexLength(input.size()) : base64Length(input.size());

    // The URI is built aside and swapped in, so a failure leaves the pair as
    // it was; a released pair lends its memory to the new URI.
    ByteBuffer& uri = out.pending_;
    if (out.dataUri.empty()) swap(uri, out.dataUri);
    uri.clear();
    if (!uri.reserve(prefix.size() + separator.size() + textLength) || !uri.append(prefix) ||
        !uri.append(separator) || !uri.resize(prefix.size() + separator.size() + textLength)) {
      uri.clear();
      if (out.dataUri.empty()) swap(uri, out.dataUri);
      input.clear();
      return 0;
    }
    char* text = uri.data() + prefix.size() + separator.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    if (hexMode != 0)
      encodePercentHex(bytes, input.size(), text);
    else
      encodeBase64(bytes, input.size(), text);
    input.clear();

    swap(out.dataUri, uri);
    uri.freeMemory();  // whatever the pair held before
    out.variableName.swap(variable);
    return 1;
  } catch (const std::bad_alloc&) {
    out.input_.clear();
    return 0;
  }
}

}  // namespace quorrin
