#include "files/input_file.h"

#include <cstdint>

namespace quorrin {

ReadStatus inputLengthStatus(std::int64_t length, std::uint64_t limit) {
  if (length <= 0) return ReadStatus::Empty;
  const auto size = static_cast<std::uint64_t>(length);
  // The length is a 32-bit count; a longer file would be embedded cut short.
  if (size >= (std::uint64_t{1} << 32) || size > limit || size > SIZE_MAX) return ReadStatus::TooLarge;
  return ReadStatus::Ok;
}

}  // namespace quorrin
