#pragma once
// The system calls of the Windows file-system backend, reached through one
// table so that tests can stand in for the system: a short transfer or an
// error at any call, which no real directory can stage on demand (a disk
// that fills at the page's last write, a read that fails midway).

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/listing.h"

namespace quorrin {

/// One entry per call the backend makes; each behaves as the system's own,
/// the error of a failure left for GetLastError.
struct WindowsCalls {
  HANDLE(WINAPI* createFile)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE tmpl);
  BOOL(WINAPI* readFile)(HANDLE file, LPVOID bytes, DWORD count, LPDWORD got, LPOVERLAPPED overlapped);
  BOOL(WINAPI* writeFile)(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
  DWORD(WINAPI* getFileType)(HANDLE file);
  BOOL(WINAPI* getFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
  BOOL(WINAPI* getFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  BOOL(WINAPI* setFilePointerEx)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD method);
  BOOL(WINAPI* setEndOfFile)(HANDLE file);
  BOOL(WINAPI* closeHandle)(HANDLE handle);
  DWORD(WINAPI* getFileAttributes)(LPCWSTR path);
  BOOL(WINAPI* setFileAttributes)(LPCWSTR path, DWORD attributes);
  BOOL(WINAPI* deleteFile)(LPCWSTR path);
  BOOL(WINAPI* moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
  HANDLE(WINAPI* findFirstFile)(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
  BOOL(WINAPI* findNextFile)(HANDLE find, LPWIN32_FIND_DATAW found);
  BOOL(WINAPI* findClose)(HANDLE find);
};

/// The system's own calls.
const WindowsCalls& systemWindowsCalls();
/// The table the backend uses: the system's unless a test put another in.
/// One thread changes it, while nothing of the backend is in use.
WindowsCalls& windowsCalls();

/// The helpers that the backend's listing, inputs and page share.

/// An entry passes only when every filtered attribute it carries is allowed:
/// archive always, read-only under the read-only-allowed filter.
bool passes(DWORD attributes, ListFilter filter);
HANDLE toHandle(std::intptr_t handle);
std::intptr_t fromHandle(HANDLE handle);
bool isOpen(std::intptr_t handle);

// Others may read, write and delete while a handle of ours is open: the
// program takes no lock on any file.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Largest single request; ReadFile and WriteFile count in 32 bits.
constexpr DWORD IO_CHUNK = DWORD{1} << 24;

DWORD chunkOf(std::size_t left);

/// Where a transfer on a file goes. On our synchronous handles it completes
/// before the call returns, and several threads may each give their own; the
/// handle's file pointer moves all the same, which is why every transfer on a
/// file names its offset and none goes by that pointer.
OVERLAPPED at(std::uint64_t offset);

/// Reads up to `count` bytes at `offset`; `got` is 0 at the end of the file
/// (which a read with an offset reports as ERROR_HANDLE_EOF). False, with the
/// system's code in `error`, when the read failed.
bool readAtOffset(HANDLE file, std::uint64_t offset, char* destination, DWORD count, DWORD& got, long& error);

/// The system's words for `code`, as one line without its final full stop, so
/// it reads like the POSIX build's reasons after "Unable to write <path>: ".
std::string systemMessage(DWORD code);

}  // namespace quorrin
