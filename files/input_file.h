#pragma once
// The reading side of the file-system seam: an input opened, its length
// taken, its bytes read in order or at offsets. One backend per platform
// (input_file_posix.cpp, input_file_windows.cpp).

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorrin {

/// Outcome of reading an input file.
enum class ReadStatus {
  Ok,
  CannotOpen,  ///< missing, no permission, not a regular file
  Empty,       ///< length 0
  TooLarge,    ///< 4 GiB or more, or `limit` exceeded
  ReadFailed,  ///< an error, or the file ended before its length
  NoMemory,    ///< the buffer could not be allocated
  UriTooLong,  ///< refused for its length: its data: URI would pass the limit asked for
};

/// An input file opened for one whole read: its length is known before the
/// memory for its bytes is chosen, so the caller decides where they go.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  /// Opens `name` (a regular file of 1 byte up to `limit` and under 4 GiB)
  /// and takes its length: Ok, CannotOpen, Empty or TooLarge. With
  /// `ordinaryOnly` a file that a plain listing would not yield (hidden,
  /// read-only, system) is CannotOpen too, judged on the opened file itself.
  ReadStatus open(const std::string& name, std::uint64_t limit, bool ordinaryOnly = false);
  /// The length taken by open.
  std::size_t length() const { return length_; }
  /// Reads the next `count` bytes into `destination`, retrying short reads;
  /// ReadFailed when the file failed or ended early. With `last` these must
  /// be the final bytes of length(): a file that grew, or was changed while
  /// it was read, fails too, and the file is closed.
  ReadStatus read(char* destination, std::size_t count, bool last);
  /// Reads `count` bytes from `offset` into `destination`, retrying short
  /// reads, without moving where read goes on: several threads may call it
  /// at once (and nothing else meanwhile). With `last` these are the final
  /// bytes of length(), and a file that grew fails too. Ok, or ReadFailed
  /// with the system's code in `error` (0 when the file ended early or grew).
  ReadStatus readAt(std::uint64_t offset, char* destination, std::size_t count, bool last, long& error) const;
  /// Ends the readAt calls, on one thread, once they are all back: `status`
  /// and `error` are those of the first that failed (Ok and 0 when none
  /// did). After reads that all went well, the file is looked at again as
  /// read's last step does (on POSIX its size and change time), and a file
  /// changed meanwhile fails. Closes the file; failureReason then tells, as
  /// after read.
  ReadStatus endReadsAt(ReadStatus status, long error);
  /// Closes the file; harmless when it is closed.
  void close();
  /// The system's words for why the last open or read failed ("Permission
  /// denied"); empty when the system reported nothing (an empty or changed
  /// file, one that is no ordinary file), which the caller then words.
  std::string failureReason() const;
  /// True when the last open failed for want of a descriptor (the process's
  /// or the system's limit), which a later try may not meet.
  bool outOfDescriptors() const;

 private:
  std::intptr_t handle_ = -1;
  std::size_t length_ = 0;
  std::size_t done_ = 0;  // bytes read so far
  long error_ = 0;        // the system's code of the last failure, 0 for none
  std::int64_t changed_ = 0;  // when its bytes last changed, as open saw it (POSIX)
};

/// The length the system gives for the file `name` leads to, without
/// opening it (so also for one that cannot be opened); false when it gives
/// none (nothing there).
bool fileLengthOf(const std::string& name, std::uint64_t& length);
/// Reads all of `name`, or of standard input for "-", into `bytes`, as it
/// comes (a pipe to its end). False, with the system's words in `failure`,
/// when it cannot be opened or read.
bool readWholeInput(const std::string& name, std::string& bytes, std::string& failure);

/// What an input of `length` bytes is to the backends: Empty for 0 (or less),
/// TooLarge from 4 GiB on, over `limit` or past the address space, else Ok.
ReadStatus inputLengthStatus(std::int64_t length, std::uint64_t limit);

}  // namespace quorrin
