// Windows backend of the inputs: handles opened without locking anyone out,
// read in order or at offsets.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "files/extended_path_windows.h"
#include "files/input_file.h"
#include "files/listing.h"
#include "files/listing_order.h"
#include "files/windows_calls.h"
#include "system/byte_buffer.h"
#include "system/termination.h"
#include "text/utf16.h"

namespace quorrin {

namespace {

const WindowsCalls& sys() { return windowsCalls(); }

}  // namespace

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (isOpen(handle_)) sys().closeHandle(toHandle(handle_));
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
}

std::string InputFile::failureReason() const {
  return error_ != 0 ? systemMessage(static_cast<DWORD>(error_)) : std::string();
}

bool InputFile::outOfDescriptors() const { return error_ == ERROR_TOO_MANY_OPEN_FILES; }

ReadStatus InputFile::open(const std::string& name, std::uint64_t limit, bool ordinaryOnly) {
  close();
  length_ = 0;
  error_ = 0;
  // Inputs are names the listing yielded: a file called "con.txt" is that file.
  const std::wstring path = systemPath(name, PathOf::ListedFile);
  if (path.empty()) return ReadStatus::CannotOpen;
  const HANDLE file = sys().createFile(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = static_cast<long>(GetLastError());
    return ReadStatus::CannotOpen;
  }

  ReadStatus status = ReadStatus::Ok;
  LARGE_INTEGER length{};
  BY_HANDLE_FILE_INFORMATION information{};
  // A device (a path given as "\\.\nul") is no input.
  if (sys().getFileType(file) != FILE_TYPE_DISK || !sys().getFileSizeEx(file, &length) || length.QuadPart < 0 ||
      (ordinaryOnly && (!sys().getFileInformationByHandle(file, &information) ||
                        !passes(information.dwFileAttributes, ListFilter::Plain)))) {
    status = ReadStatus::CannotOpen;
  } else {
    status = inputLengthStatus(length.QuadPart, limit);
  }
  if (status != ReadStatus::Ok) {
    sys().closeHandle(file);
    return status;
  }
  handle_ = fromHandle(file);
  length_ = static_cast<std::size_t>(length.QuadPart);
  done_ = 0;
  return ReadStatus::Ok;
}

ReadStatus InputFile::read(char* destination, std::size_t count, bool last) {
  error_ = 0;
  if (!isOpen(handle_) || count > length_ - done_ || (last && done_ + count != length_)) {
    close();
    return ReadStatus::ReadFailed;
  }
  const HANDLE file = toHandle(handle_);
  ReadStatus status = ReadStatus::Ok;
  std::size_t got = 0;
  while (got < count) {
    DWORD n = 0;
    if (!readAtOffset(file, done_ + got, destination + got, chunkOf(count - got), n, error_)) break;
    if (n == 0) break;
    got += n;
  }
  done_ += got;
  if (got < count) {
    status = ReadStatus::ReadFailed;  // an error, or the file shrank
  } else if (last) {
    // A file that grew since its length was taken would be embedded cut short.
    char extra = 0;
    DWORD n = 0;
    if (!readAtOffset(file, done_, &extra, 1, n, error_) || n != 0) status = ReadStatus::ReadFailed;
  }
  if (last || status != ReadStatus::Ok) close();
  return status;
}

ReadStatus InputFile::readAt(std::uint64_t offset, char* destination, std::size_t count, bool last,
                             long& error) const {
  error = 0;
  if (!isOpen(handle_) || offset > length_ || count > length_ - offset || (last && offset + count != length_))
    return ReadStatus::ReadFailed;
  const HANDLE file = toHandle(handle_);
  std::size_t got = 0;
  while (got < count) {
    DWORD n = 0;
    // An error, or the file ended early (n is 0).
    if (!readAtOffset(file, offset + got, destination + got, chunkOf(count - got), n, error) || n == 0)
      return ReadStatus::ReadFailed;
    got += n;
  }
  if (last) {
    // As in read: a byte past the length means the file grew.
    char extra = 0;
    DWORD n = 0;
    if (!readAtOffset(file, offset + count, &extra, 1, n, error) || n != 0) return ReadStatus::ReadFailed;
  }
  return ReadStatus::Ok;
}

// read's last step takes no size or change time again here (the byte past
// the length is the check), so neither does this.
ReadStatus InputFile::endReadsAt(ReadStatus status, long error) {
  error_ = error;
  if (!isOpen(handle_)) status = ReadStatus::ReadFailed;
  done_ = length_;
  close();
  return status;
}

bool fileLengthOf(const std::string& name, std::uint64_t& length) {
  FileIdentity identity;
  if (!identityOf(name, identity)) return false;
  length = identity.length;
  return true;
}

bool readWholeInput(const std::string& name, std::string& bytes, std::string& failure) {
  bytes.clear();
  failure.clear();
  const bool standardInput = name == "-";
  HANDLE file = GetStdHandle(STD_INPUT_HANDLE);
  if (!standardInput) {
    const std::wstring path = systemPath(name);
    file = path.empty() ? INVALID_HANDLE_VALUE
                        : sys().createFile(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      failure = systemMessage(path.empty() ? ERROR_NOT_ENOUGH_MEMORY : GetLastError());
      return false;
    }
  }
  DWORD error = ERROR_SUCCESS;
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    error = ERROR_INVALID_HANDLE;
  } else {
    try {
      constexpr DWORD PIECE = 1 << 16;
      for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + PIECE);
        DWORD got = 0;
        const BOOL read = sys().readFile(file, bytes.data() + had, PIECE, &got, nullptr);
        const DWORD code = read ? ERROR_SUCCESS : GetLastError();
        bytes.resize(had + got);
        // A pipe whose writer is gone has ended, as a file does.
        if (!read && code != ERROR_BROKEN_PIPE) error = code;
        if (!read || got == 0) break;
      }
    } catch (const std::bad_alloc&) {
      error = ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  if (!standardInput) sys().closeHandle(file);
  if (error == ERROR_SUCCESS) return true;
  bytes.clear();
  failure = systemMessage(error);
  return false;
}

}  // namespace quorrin
