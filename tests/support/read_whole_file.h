#pragma once
// A whole file read the way the encoder reads its inputs: opened, its length
// taken, then read in one go with the check that it ends where it should.
// The backends' tests use it to see what the reading gives for each kind of
// entry.

#include <cstdint>
#include <string>

#include "files/input_file.h"
#include "system/byte_buffer.h"

namespace quorrin {

/// Reads the file `name` whole into `buffer` (resized to its length);
/// `limit` caps the length accepted.
inline ReadStatus readWholeFile(const std::string& name, ByteBuffer& buffer, std::uint64_t limit) {
  buffer.clear();
  InputFile file;
  ReadStatus status = file.open(name, limit);
  if (status != ReadStatus::Ok) return status;
  if (!buffer.resize(file.length())) return ReadStatus::NoMemory;
  status = file.read(buffer.data(), file.length(), true);
  if (status != ReadStatus::Ok) buffer.clear();
  return status;
}

}  // namespace quorrin
