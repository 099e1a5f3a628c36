#include <windows.h>

#include "system/memory_pages.h"

namespace quorrin {

void* allocatePages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // Large pages need a privilege that ordinary accounts lack; plain pages it is.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* pages, std::size_t bytes) {
  if (pages != nullptr && bytes != 0) VirtualFree(pages, 0, MEM_RELEASE);
}

std::size_t pageSize() {
  static const std::size_t size = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize > 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t{4096};
  }();
  return size;
}

}  // namespace quorrin
