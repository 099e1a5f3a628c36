#pragma once
// The system calls of the Windows file-system backend, reached through one
// table so that tests can stand in for the system: a short transfer or an
// error at any call, which no real directory can stage on demand (a disk
// that fills at the page's last write, a read that fails midway).

#include <windows.h>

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

}  // namespace quorrin
