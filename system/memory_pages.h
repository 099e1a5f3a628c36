#pragma once
// Memory for large buffers straight from the system, in whole pages.

#include <cstddef>

namespace quorrin {

/// `bytes` of page-aligned memory, backed by huge pages where the
/// platform offers them. nullptr for 0 bytes or when the memory cannot be had.
void* allocatePages(std::size_t bytes);
/// Gives back what allocatePages returned, with the same `bytes`; harmless
/// for nullptr.
void freePages(void* pages, std::size_t bytes);
/// Size of a memory page.
std::size_t pageSize();

}  // namespace quorrin
