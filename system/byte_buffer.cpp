#include "system/byte_buffer.h"

#include <cstring>
#include <limits>
#include <utility>

#include "system/memory_pages.h"

namespace quorrin {

namespace {

// Capacities are whole pages: the memory comes in pages anyway, and the
// rounding gives small appends room to grow in place.
bool roundToPages(std::size_t bytes, std::size_t& rounded) {
  const std::size_t page = pageSize();
  if (bytes > std::numeric_limits<std::size_t>::max() - (page - 1)) return false;
  rounded = (bytes + page - 1) / page * page;
  return true;
}

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    freeMemory();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { freeMemory(); }

void ByteBuffer::freeMemory() {
  if (data_ != nullptr) freePages(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t rounded = 0;
  if (!roundToPages(capacity, rounded)) return false;
  if (size_ == 0 && data_ != nullptr) {
    // Nothing to keep: giving the old block back first keeps the peak at
    // one block, which matters when every block holds a whole file.
    freePages(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
  }
  char* grown = static_cast<char*>(allocatePages(rounded));
  if (grown == nullptr) return false;
  if (size_ > 0) std::memcpy(grown, data_, size_);
  if (data_ != nullptr) freePages(data_, capacity_);
  data_ = grown;
  capacity_ = rounded;
  return true;
}

bool ByteBuffer::resize(std::size_t size) {
  if (!reserve(size)) return false;
  size_ = size;
  return true;
}

bool ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > std::numeric_limits<std::size_t>::max() - size_) return false;
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity_) {
    // Bytes taken from this very buffer move with its block.
    const bool inside = data_ != nullptr && bytes.data() >= data_ && bytes.data() < data_ + size_;
    const std::size_t offset = inside ? static_cast<std::size_t>(bytes.data() - data_) : 0;
    // Geometric growth keeps a run of appends linear overall.
    std::size_t target =
        capacity_ > std::numeric_limits<std::size_t>::max() / 2 ? needed : capacity_ * 2;
    if (target < needed) target = needed;
    if (!reserve(target) && !reserve(needed)) return false;
    if (inside) bytes = std::string_view(data_ + offset, bytes.size());
  }
  std::memmove(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return true;
}

void swap(ByteBuffer& a, ByteBuffer& b) noexcept {
  ByteBuffer held(std::move(a));
  a = std::move(b);
  b = std::move(held);
}

}  // namespace quorrin
