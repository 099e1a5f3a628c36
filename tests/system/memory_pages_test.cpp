/*
 * Checks the page allocator's size, alignment, zero filling and handling of empty requests.
 */
#include "system/memory_pages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorrin {
namespace {

TEST(MemoryPages, AreAlignedWritableAndFreed) {
  const std::size_t page = pageSize();
  ASSERT_GE(page, 4096u);
  // A power of two shares no bit with its predecessor: 4096 & 4095 is 0.
  EXPECT_EQ(page & (page - 1), 0u);
  EXPECT_EQ(allocatePages(0), nullptr);
  freePages(nullptr, page);  // harmless
  for (const std::size_t bytes : {std::size_t{1}, 3 * page + 1, std::size_t{4} << 20}) {
    auto* memory = static_cast<unsigned char*>(allocatePages(bytes));
    ASSERT_NE(memory, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % page, 0u);
    memory[0] = 1;
    memory[bytes - 1] = 2;
    // Index 1 must be neither the last byte, just written, nor past the request.
    if (bytes > 2) {
      EXPECT_EQ(memory[1], 0);  // fresh pages read as zero
    }
    freePages(memory, bytes);
  }
}

}  // namespace
}  // namespace quorrin
