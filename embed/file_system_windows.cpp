// Windows backend of the file-system seam: the directory search with the
// entries' real attributes, handles opened without locking anyone out, and
// page memory from VirtualAlloc. Names are UTF-8 in the program and UTF-16
// at the wide calls, every path in the literal "\\?\" form (see
// extended_path_windows.h), so a name in any script, a name with a trailing
// dot or space and a path of any length all work.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "embed/byte_buffer.h"
#include "embed/extended_path_windows.h"
#include "embed/file_system.h"
#include "embed/listing_order.h"
#include "text/utf16.h"

namespace quorrin {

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

// An entry passes only when every filtered attribute it carries is allowed:
// archive always, read-only under the read-only-allowed filter.
bool passes(DWORD attributes, ListFilter filter) {
  DWORD allowed = FILE_ATTRIBUTE_ARCHIVE;
  if (filter == ListFilter::ReadOnlyAllowed) allowed |= FILE_ATTRIBUTE_READONLY;
  return (attributes & FILTERED_ATTRIBUTES & ~allowed) == 0;
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
bool isOpen(std::intptr_t handle) { return toHandle(handle) != INVALID_HANDLE_VALUE; }

// Others may read, write and delete while a handle of ours is open: the
// program takes no lock on any file.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Largest single request; ReadFile and WriteFile count in 32 bits.
constexpr DWORD IO_CHUNK = DWORD{1} << 24;

}  // namespace

std::vector<std::string> listDirectory(std::string_view pattern, ListFilter filter) {
  std::vector<std::string> names;
  try {
    const std::size_t separator = pattern.find_last_of("/\\:");
    if (pattern.empty() || separator == pattern.size() - 1) return names;
    const std::wstring search = systemPath(pattern);
    if (search.empty()) return names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(search.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;  // nothing found, or the directory is unreadable
    do {
      if (!passes(found.dwFileAttributes, filter)) continue;
      std::string name;
      appendUtf8(std::wstring_view(found.cFileName), name);
      names.push_back(std::move(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    sortListing(names);
  } catch (const std::bad_alloc&) {
    names.clear();
  }
  return names;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (isOpen(handle_)) CloseHandle(toHandle(handle_));
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
}

ReadStatus InputFile::open(const std::string& name, std::uint64_t limit, bool ordinaryOnly) {
  close();
  length_ = 0;
  // Inputs are names the listing yielded: a file called "con.txt" is that file.
  const std::wstring path = systemPath(name, PathOf::ListedFile);
  if (path.empty()) return ReadStatus::CannotOpen;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ReadStatus::CannotOpen;

  ReadStatus status = ReadStatus::Ok;
  LARGE_INTEGER length{};
  BY_HANDLE_FILE_INFORMATION information{};
  // A device (a path given as "\\.\nul") is no input.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length) || length.QuadPart < 0 ||
      (ordinaryOnly && (!GetFileInformationByHandle(file, &information) ||
                        !passes(information.dwFileAttributes, ListFilter::Plain)))) {
    status = ReadStatus::CannotOpen;
  } else {
    status = inputLengthStatus(length.QuadPart, limit);
  }
  if (status != ReadStatus::Ok) {
    CloseHandle(file);
    return status;
  }
  handle_ = fromHandle(file);
  length_ = static_cast<std::size_t>(length.QuadPart);
  done_ = 0;
  return ReadStatus::Ok;
}

ReadStatus InputFile::read(char* destination, std::size_t count, bool last) {
  if (!isOpen(handle_) || count > length_ - done_ || (last && done_ + count != length_)) {
    close();
    return ReadStatus::ReadFailed;
  }
  const HANDLE file = toHandle(handle_);
  ReadStatus status = ReadStatus::Ok;
  std::size_t got = 0;
  while (got < count) {
    const std::size_t left = count - got;
    const DWORD wanted = left < IO_CHUNK ? static_cast<DWORD>(left) : IO_CHUNK;
    DWORD n = 0;
    if (!ReadFile(file, destination + got, wanted, &n, nullptr) || n == 0) break;
    got += n;
  }
  done_ += got;
  if (got < count) {
    status = ReadStatus::ReadFailed;  // an error, or the file shrank
  } else if (last) {
    // A file that grew since its length was taken would be embedded cut short.
    char extra = 0;
    DWORD n = 0;
    if (!ReadFile(file, &extra, 1, &n, nullptr) || n != 0) status = ReadStatus::ReadFailed;
  }
  if (last || status != ReadStatus::Ok) close();
  return status;
}

namespace {

// The system's words for `code`, as one line without its final full stop, so
// it reads like the POSIX build's reasons after "Unable to write <path>: ".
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
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                              message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "Error " + std::to_string(code);
  return message;
}

}  // namespace

OutputFile::~OutputFile() {
  if (isOpen(handle_)) CloseHandle(toHandle(handle_));
}

bool OutputFile::create(const std::string& path) {
  if (isOpen(handle_)) CloseHandle(toHandle(handle_));
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
  path_.clear();
  failed_ = false;
  takeBack_ = false;
  error_ = 0;
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return fail(ERROR_NOT_ENOUGH_MEMORY);
  // Windows refuses to recreate a hidden, system or read-only file; the
  // page is never written over one, so nothing of it is lost, and this test
  // keeps it so on file systems that would allow it.
  const DWORD existing = GetFileAttributesW(wide.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY |
                   FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return fail(ERROR_ACCESS_DENIED);
  }
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(GetLastError());
  handle_ = fromHandle(file);
  // A device name ("nul.html" on older systems) swallows the page whole.
  if (GetFileType(file) != FILE_TYPE_DISK) return fail(ERROR_INVALID_NAME);
  takeBack_ = true;  // a disk file, as just checked
  try {
    // Kept in its "\\?\" form, so a later change of directory cannot make
    // discard remove another file.
    appendUtf8(std::wstring_view(wide), path_);
  } catch (const std::bad_alloc&) {
    path_.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY);  // the file stays, but it will never be taken as whole
  }
  return !failed_;
}

bool OutputFile::write(std::string_view bytes) {
  if (failed_) return false;
  if (!isOpen(handle_)) return fail(ERROR_INVALID_HANDLE);
  const HANDLE file = toHandle(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const DWORD wanted = left < IO_CHUNK ? static_cast<DWORD>(left) : IO_CHUNK;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, wanted, &written, nullptr))
      return fail(GetLastError());  // a full disk, a quota, an I/O error
    if (written == 0) return fail(ERROR_WRITE_FAULT);
    done += written;
  }
  return true;
}

bool OutputFile::close() {
  if (!isOpen(handle_)) return fail(ERROR_INVALID_HANDLE);
  if (!CloseHandle(toHandle(handle_))) fail(GetLastError());
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
  return !failed_;
}

void OutputFile::discard() {
  if (isOpen(handle_)) CloseHandle(toHandle(handle_));
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
  if (!path_.empty()) {
    const std::wstring wide = systemPath(path_);
    if (!wide.empty()) DeleteFileW(wide.c_str());
  }
  path_.clear();
  if (!failed_) fail(ERROR_CANCELLED);
}

bool OutputFile::takeBack(std::uint64_t length) {
  if (failed_) return false;
  if (!isOpen(handle_) || !takeBack_) return fail(ERROR_INVALID_HANDLE);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(toHandle(handle_), to, nullptr, FILE_BEGIN) || !SetEndOfFile(toHandle(handle_)))
    return fail(GetLastError());
  return true;
}

bool OutputFile::fail(long error) {
  if (!failed_) error_ = error;
  failed_ = true;
  return false;
}

std::string OutputFile::failureReason() const {
  if (!failed_) return {};
  return systemMessage(error_ != 0 ? static_cast<DWORD>(error_) : ERROR_WRITE_FAULT);
}

// Creating the page over a hidden (or system) file fails instead of emptying
// it, so there is nothing to ask about: the run ends with "Unable to write".
bool isHiddenFile(std::string_view) { return false; }

bool removeFile(const std::string& path) {
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return false;
  // Windows keeps read-only files from deletion; so does this test where the
  // file system alone would not.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  return DeleteFileW(wide.c_str()) != 0;
}

// Console control events run on a thread of the system's, so there is no
// signal to keep away from a thread here.
bool startQuietThread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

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
