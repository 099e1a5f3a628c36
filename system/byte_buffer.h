#pragma once
// A growable byte buffer on page-aligned memory that keeps its capacity when
// cleared, so one run reuses the same memory for every file.

#include <cstddef>
#include <string_view>

namespace quorrin {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  /// Makes room for `capacity` bytes, keeping the contents; false (and the
  /// contents unchanged) when the memory cannot be had. An empty buffer gives
  /// its old memory back before it asks for more.
  bool reserve(std::size_t capacity);
  /// Sets the size to `size`, growing the capacity as needed; new bytes are
  /// unspecified. False when the memory cannot be had.
  bool resize(std::size_t size);
  /// Appends `bytes`, growing the capacity geometrically; false (contents
  /// unchanged) when the memory cannot be had.
  bool append(std::string_view bytes);
  /// Size 0, capacity kept.
  void clear() { size_ = 0; }
  /// Gives the memory back.
  void freeMemory();

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Exchanges the contents and memory of two buffers; nothing is copied.
void swap(ByteBuffer& a, ByteBuffer& b) noexcept;

}  // namespace quorrin
