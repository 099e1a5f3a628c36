/*
 * Loads an input file whole, sizing the buffer from the length taken at open.
 */
#include "embed/byte_buffer.h"
#include "embed/file_system.h"

namespace quorrin {

ReadStatus readWholeFile(const std::string& name, ByteBuffer& buffer, std::uint64_t limit) {
  buffer.clear();
  InputFile file;
  ReadStatus status = file.open(name, limit);
  if (status != ReadStatus::Ok) return status;
  if (!buffer.resize(file.length())) return ReadStatus::NoMemory;
  // Passing true marks the final bytes, so a file that grew since open fails too.
  status = file.read(buffer.data(), file.length(), true);
  if (status != ReadStatus::Ok) buffer.clear();
  return status;
}

}  // namespace quorrin
