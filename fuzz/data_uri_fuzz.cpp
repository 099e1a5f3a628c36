// The encoder's pure parts on arbitrary bytes: Base64 and percent-hex decode
// back to the input with the tests' reference decoders, and the variable name and the
// URI only ever hold the characters the page writer inserts unescaped. The
// in-place encoder, the riskiest part, encodes the input cut into pieces of
// sizes the input chooses, as the page is streamed, each piece in a buffer
// with guards on both sides, with a read that may fail at any piece.
// Input: the bytes to encode, which also serve as the file name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/data_uri.h"
#include "encoding/encode_kernels.h"
#include "fuzz/fuzz_support.h"
#include "page/variable_names.h"
#include "tests/support/reference_encoders.h"

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The extension rule as a model: text after the last ".", lower-cased, looked
// up as a substring of the image list, then of the audio list.
std::string modelPrefix(std::string_view name) {
  // Only the file's own name counts, not the folders of a path.
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string ext = lowered(dot == std::string_view::npos ? name : name.substr(dot + 1));
  if (!ext.empty() && std::string_view("bmp*png*gif*jpg*jpeg*tga").find(ext) != std::string_view::npos)
    return "data:image/" + ext;
  if (!ext.empty() && std::string_view("mp4*ogg").find(ext) != std::string_view::npos)
    return "data:audio/" + ext;
  return "data:text/html";
}

std::string modelVariableName(std::string_view name) {
  std::string out = "jsFile";
  for (const char c : name)
    if (isAsciiAlnum(c)) out.push_back(lowered(std::string_view(&c, 1))[0]);
  if (out.size() > 6 && out[6] >= 'a' && out[6] <= 'z') out[6] = static_cast<char>(out[6] - 'a' + 'A');
  return out;
}

// Encodes `input` piece by piece in place, as the streamed page does: every
// piece but the last a whole number of 3-byte groups, each in a buffer of
// exactly its text with guards around it. `sizes` draws the piece lengths;
// a read fails at the piece `failAt` (SIZE_MAX for none).
std::string encodeInPieces(std::string_view input, quorrin::UriEncoding hexMode, std::string_view sizes, std::size_t failAt) {
  std::string text;
  std::size_t done = 0;
  for (std::size_t piece = 0; done < input.size(); ++piece) {
    const std::size_t groups = sizes.empty() ? 1 : static_cast<unsigned char>(sizes[piece % sizes.size()]) + 1;
    const std::size_t count = std::min(groups * 3, input.size() - done);
    const std::size_t textLength = quorrin::uriTextLength(count, hexMode);
    std::string buffer = "<<<<" + std::string(textLength, '?') + ">>>>";
    char* const into = buffer.data() + 4;
    std::size_t next = 0;
    const quorrin::InputFill fill = [&](char* to, std::size_t offset, std::size_t n, bool) {
      FUZZ_CHECK(offset == next && to == into + textLength - count + offset && offset + n <= count,
                 "a read out of order or out of place");
      if (piece == failAt) return false;
      input.substr(done + offset, n).copy(to, n);
      next += n;
      return true;
    };
    const bool encoded = quorrin::encodeInPlace(into, count, hexMode, fill);
    FUZZ_CHECK(buffer.substr(0, 4) == "<<<<" && buffer.substr(4 + textLength) == ">>>>",
               "the in-place encoder wrote outside its text");
    if (piece == failAt) {
      FUZZ_CHECK(!encoded, "a failed read gave a whole piece");
      return {};
    }
    FUZZ_CHECK(encoded && next == count, "a piece not read whole");
    text.append(into, textLength);
    done += count;
  }
  return text;
}

bool uriCharacter(char c) { return isAsciiAlnum(c) || std::string_view(":/;,+=%*").find(c) != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Base64: exact length, clean alphabet, "=" only as the final fill.
  std::vector<char> base64(quorrin::base64Length(size) + 1, '\x7f');
  quorrin::encodeBase64Fast(data, size, base64.data());
  FUZZ_CHECK(base64.back() == '\x7f', "Base64 wrote past its length");
  const std::string_view base64Text(base64.data(), base64.size() - 1);
  FUZZ_CHECK(base64Text.size() == (size + 2) / 3 * 4, input);
  std::string decoded;
  FUZZ_CHECK(quorrin::testing::referenceDecodeBase64(base64Text, decoded), base64Text);
  FUZZ_CHECK(decoded == input, base64Text);

  // Percent-hex: "%XY" per byte, upper-case digits.
  std::vector<char> hex(quorrin::percentHexLength(size) + 1, '\x7f');
  quorrin::encodePercentHexFast(data, size, hex.data());
  FUZZ_CHECK(hex.back() == '\x7f', "percent-hex wrote past its length");
  const std::string_view hexText(hex.data(), hex.size() - 1);
  FUZZ_CHECK(quorrin::testing::referenceDecodePercentHex(hexText, decoded), hexText);
  FUZZ_CHECK(decoded == input, hexText);

  // In place and in pieces: the same text as in one go. The first bytes
  // choose the pieces and where a read fails.
  const std::size_t cut = size == 0 ? 0 : data[0] % 8;
  const std::string_view sizes = input.substr(size == 0 ? 0 : 1, cut);
  const std::size_t never = SIZE_MAX;
  const std::size_t failAt = size > cut + 1 ? data[cut + 1] % 16 : never;
  for (const quorrin::UriEncoding hexMode : {quorrin::UriEncoding::Base64, quorrin::UriEncoding::PercentHex}) {
    const std::string pieces = encodeInPieces(input, hexMode, sizes, never);
    FUZZ_CHECK(pieces == (hexMode == quorrin::UriEncoding::PercentHex ? hexText : base64Text), "the pieces' text differs from the text in one go");
    encodeInPieces(input, hexMode, sizes, failAt);
  }

  // The input as a file name.
  const std::string variable = quorrin::variableNameFor(input);
  FUZZ_CHECK(variable.rfind("jsFile", 0) == 0, variable);
  for (std::size_t i = 6; i < variable.size(); ++i) FUZZ_CHECK(isAsciiAlnum(variable[i]), variable);
  FUZZ_CHECK(variable == modelVariableName(input), variable);

  const std::string prefix = quorrin::mimePrefix(input);
  FUZZ_CHECK(prefix == modelPrefix(input), prefix);
  for (const std::string& uri : {prefix + ";base64," + std::string(base64Text), prefix + "," + std::string(hexText)})
    for (const char c : uri) FUZZ_CHECK(uriCharacter(c), uri);
  return 0;
}
