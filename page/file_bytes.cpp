#include "page/file_bytes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "files/listing.h"
#include "selection/file_selection.h"
#include "text/path_parts.h"

namespace quorrin {

namespace {

// Only ordinary files are encoded. The opened file's own attributes decide
// (InputFile::open with ordinaryOnly), which spares a look-up per file; a
// name holding "*" or "?" must also be yielded by the listing itself, not
// merely some other entry that it happens to match.
bool listedAsOrdinary(const std::string& name) {
  if (name.find_first_of("*?") == std::string::npos) return true;
  if (!fileExists(name, false)) return false;
  const NameList listed = listDirectory(name, ListFilter::Plain);
  const std::string_view bare = bareNameOf(name);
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

ReadStatus openForEncoding(InputFile& file, const std::string& name, bool& fileSaid, OpenInputs* inputs,
                           const UriLimit& limit) {
  fileSaid = false;
  file.close();
  if (name.empty() || !listedAsOrdinary(name)) return ReadStatus::CannotOpen;
  ReadStatus opened = file.open(name, inputLimit(), true);
  // A file fails only for a reason of its own, not for the descriptors that
  // the page's other inputs hold for a moment.
  while (opened == ReadStatus::CannotOpen && file.outOfDescriptors() && inputs != nullptr && inputs->waitForOne())
    opened = file.open(name, inputLimit(), true);
  fileSaid = opened != ReadStatus::Ok;
  if (opened == ReadStatus::Ok && limit.most != 0 &&
      uriHead(name, limit.encoding, limit.mime).size() + uriTextLength(file.length(), limit.encoding) > limit.most) {
    file.close();
    return ReadStatus::UriTooLong;
  }
  if (opened == ReadStatus::Ok && inputs != nullptr) inputs->opened();
  return opened;
}

ReadStatus encodePiece(const InputFile& input, std::uint64_t offset, std::size_t count, bool last,
                       UriEncoding encoding, char* text, long& error) {
  char* const back = text + uriTextLength(count, encoding) - count;
  error = 0;
  if (input.readAt(offset, back, count, last, error) != ReadStatus::Ok) return ReadStatus::ReadFailed;
  // The bytes are in place already: the encoder has nothing left to fetch.
  encodeInPlace(text, count, encoding, [](char*, std::size_t, std::size_t, bool) { return true; });
  return ReadStatus::Ok;
}

std::string failureWords(ReadStatus status, std::string systemWords) {
  if (!systemWords.empty()) return systemWords;
  switch (status) {
    case ReadStatus::Ok: return {};
    case ReadStatus::Empty: return "Empty file";
    case ReadStatus::TooLarge: return "File too large";
    case ReadStatus::ReadFailed: return "File changed while it was read";
    case ReadStatus::NoMemory: return "Out of memory";
    case ReadStatus::UriTooLong: return "URI longer than the limit";
    case ReadStatus::CannotOpen: break;
  }
  return "Not an ordinary file";
}

}  // namespace quorrin
