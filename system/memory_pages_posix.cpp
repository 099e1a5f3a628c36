#include <sys/mman.h>
#include <unistd.h>

#include "system/memory_pages.h"

namespace quorrin {

void* allocatePages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Whole files and their URIs are walked once from end to end; huge pages
  // spare most of the page faults and TLB misses of that walk.
  if (bytes >= (std::size_t{2} << 20)) ::madvise(pages, bytes, MADV_HUGEPAGE);
#endif
  return pages;
}

void freePages(void* pages, std::size_t bytes) {
  if (pages != nullptr && bytes != 0) ::munmap(pages, bytes);
}

std::size_t pageSize() {
  static const std::size_t size = [] {
    const long reported = ::sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
  }();
  return size;
}

}  // namespace quorrin
