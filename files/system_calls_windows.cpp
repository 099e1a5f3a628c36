// The table of the Windows backend's system calls, and the helpers that
// its listing, its inputs and its page share.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "files/extended_path_windows.h"
#include "files/input_file.h"
#include "files/listing_order.h"
#include "files/windows_calls.h"
#include "system/byte_buffer.h"
#include "system/termination.h"
#include "text/utf16.h"

namespace quorrin {

const WindowsCalls& systemWindowsCalls() {
  static const WindowsCalls calls{
      ::CreateFileW,
      ::ReadFile,
      ::WriteFile,
      ::GetFileType,
      ::GetFileSizeEx,
      ::GetFileInformationByHandle,
      ::SetFilePointerEx,
      ::SetEndOfFile,
      ::CloseHandle,
      ::GetFileAttributesW,
      ::SetFileAttributesW,
      ::DeleteFileW,
      ::MoveFileExW,
      ::FindFirstFileW,
      ::FindNextFileW,
      ::FindClose,
  };
  return calls;
}

WindowsCalls& windowsCalls() {
  static WindowsCalls calls = systemWindowsCalls();
  return calls;
}

namespace {

const WindowsCalls& sys() { return windowsCalls(); }

}  // namespace

namespace {

// The attributes a filter looks at. The volume-label bit of the old
// directory search has no name in the headers any more; a listing never
// meets it, but it would exclude all the same. Every other attribute
// (compressed, encrypted, temporary, sparse, offline, not content-indexed,
// reparse point and later ones) never excludes an entry.
constexpr DWORD VOLUME_LABEL = 0x8;
constexpr DWORD FILTERED_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | VOLUME_LABEL |
                                      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_DEVICE;

}  // namespace

bool passes(DWORD attributes, ListFilter filter) {
  DWORD allowed = FILE_ATTRIBUTE_ARCHIVE;
  if (filter == ListFilter::ReadOnlyAllowed) allowed |= FILE_ATTRIBUTE_READONLY;
  return (attributes & FILTERED_ATTRIBUTES & ~allowed) == 0;
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
bool isOpen(std::intptr_t handle) { return toHandle(handle) != INVALID_HANDLE_VALUE; }

DWORD chunkOf(std::size_t left) { return left < IO_CHUNK ? static_cast<DWORD>(left) : IO_CHUNK; }

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

bool readAtOffset(HANDLE file, std::uint64_t offset, char* destination, DWORD count, DWORD& got, long& error) {
  OVERLAPPED where = at(offset);
  got = 0;
  if (sys().readFile(file, destination, count, &got, &where)) return true;
  const DWORD code = GetLastError();
  got = 0;
  if (code == ERROR_HANDLE_EOF) return true;
  error = static_cast<long>(code);
  return false;
}

std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) {
    try {
      appendUtf8(std::wstring_view(text, length), message);  // in the user's language, any script
    } catch (const std::bad_alloc&) {
      message.clear();
    }
  }
  if (text != nullptr) LocalFree(text);
  // Some messages run over several lines; the console line holds them as one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const bool lineEnd = message[i] == '\r' || message[i] == '\n';
    if (!lineEnd) message[kept++] = message[i];
    else if (kept > 0 && message[kept - 1] != ' ') message[kept++] = ' ';
  }
  message.resize(kept);
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
  if (message.empty()) message = "Error " + std::to_string(code);
  return message;
}


}  // namespace quorrin
