// The temporary directory of a test on Windows: under GetTempPath, removed
// with everything in it, attributes that would stop the removal cleared first.
// Every call is a wide one on the literal "\\?\" form of the path.

#include <windows.h>

#include <string>

#include "support/temp_dir.h"
#include "support/temp_dir_windows.h"

namespace quorrin::testing {
namespace {

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no terminator is counted, and empty text returns early because the call rejects a length of
// zero.
std::wstring wideOf(const std::string& text) {
  if (text.empty()) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

// Called without a buffer, the system gives the size including the terminating NUL; the second
// call gives the length without it, so the resize drops the NUL. A failed call leaves an empty
// string, which `enter` checks for.
std::wstring currentDirectory() {
  std::wstring cwd(GetCurrentDirectoryW(0, nullptr), L'\0');
  cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  return cwd;
}

// Works depth first, since RemoveDirectoryW takes only an empty directory. Failures are not
// reported: an entry that cannot be removed stays, and so do the directories above it.
void removeTree(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = directory + L"\\" + name;
      // Read-only, hidden and system entries refuse deletion until cleared.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // `found` still holds the attributes from before the clearing above. A directory that is a
      // reparse point is not entered, so what a link leads to keeps its contents and only the link
      // goes.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        removeTree(path);
      } else if (!DeleteFileW(path.c_str())) {
        RemoveDirectoryW(path.c_str());  // a link to a directory
      }
    } while (FindNextFileW(find, &found));
    // The search handle is closed first because an open one can keep the directory from going
    // away.
    FindClose(find);
  }
  RemoveDirectoryW(directory.c_str());
}

}  // namespace

// With C:\work as the working directory, "sub/a.txt" becomes "\\?\C:\work\sub\a.txt", and "C:/x"
// becomes "\\?\C:\x".
std::wstring testPath(const std::string& path) {
  std::wstring wide = wideOf(path);
  // Windows does not normalise a path with the "\\?\" prefix, so a forward slash would not
  // separate components there.
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const bool absolute = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
  if (!absolute) {
    std::wstring cwd = currentDirectory();
    if (!cwd.empty() && cwd.back() != L'\\') cwd += L'\\';
    wide = cwd + wide;
  }
  // The working directory may itself carry the prefix, which must not be added twice.
  return wide.rfind(L"\\\\?\\", 0) == 0 ? wide : L"\\\\?\\" + wide;
}

std::string utf8Of(const std::wstring& name) {
  if (name.empty()) return {};
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), text.data(), count, nullptr, nullptr);
  return text;
}

ScopedTempDir::ScopedTempDir() {
  // Sized and then trimmed by the same pair of calls as in `currentDirectory`.
  std::wstring base(GetTempPathW(0, nullptr), L'\0');
  base.resize(GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
  if (base.empty()) return;
  if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
  // A name of our own: the process id and a counter, retried while taken.
  static unsigned counter = 0;
  // The static counter keeps rising across objects, so process 4120 tries quorrin-test-4120-1,
  // then -2 for the next attempt or object. A directory left by an earlier process with the same
  // id costs one attempt; an error other than a taken name ends the search with `path_` empty.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = base + L"quorrin-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(++counter);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = utf8Of(candidate);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScopedTempDir::~ScopedTempDir() {
  // A directory that is the working directory cannot be removed on Windows.
  if (!previousCwd_.empty()) SetCurrentDirectoryW(wideOf(previousCwd_).c_str());
  // The literal form lets the removal reach names with a trailing dot or space and paths beyond
  // the usual length limit.
  if (!path_.empty()) removeTree(testPath(path_));
}

std::string ScopedTempDir::pathOf(std::string_view name) const {
  std::string out = path_;
  out += '\\';
  out += name;
  return out;
}

bool ScopedTempDir::enter() {
  if (path_.empty()) return false;
  // Saved once only, so that a repeated call does not replace the original directory with the
  // temporary one.
  if (previousCwd_.empty()) {
    previousCwd_ = utf8Of(currentDirectory());
    if (previousCwd_.empty()) return false;
  }
  return SetCurrentDirectoryW(wideOf(path_).c_str()) != 0;
}

bool writeFileBytes(const std::string& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(testPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(bytes.size() - done);
    // A write that succeeds with zero bytes counts as a failure, since the loop would otherwise
    // never advance.
    if (!WriteFile(file, bytes.data() + done, wanted, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    done += written;
  }
  return CloseHandle(file) != 0 && ok;
}

std::string readFileBytes(const std::string& path) {
  std::string out;
  const HANDLE file = CreateFileW(testPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file.
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    out.append(chunk, got);
  }
  CloseHandle(file);
  return out;
}

bool entryExists(const std::string& path) {
  // The attributes are those of a link itself, so a link whose target is gone still counts.
  return GetFileAttributesW(testPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeDirectory(const std::string& path) { return CreateDirectoryW(testPath(path).c_str(), nullptr) != 0; }

bool makeReadOnly(const std::string& path) {
  const std::wstring wide = testPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is taken out before the read-only bit joins;
  // other bits, such as hidden, are kept.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(wide.c_str(), (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY) != 0;
}

std::string makeHiddenFile(const std::string& directory, const std::string& name, std::string_view bytes) {
  const std::string path = directory.empty() ? name : directory + "\\" + name;
  if (!writeFileBytes(path, bytes)) return {};
  // The attribute is set only after the contents are written and the handle closed. If setting it
  // fails, the result is empty although the file remains.
  return SetFileAttributesW(testPath(path).c_str(), FILE_ATTRIBUTE_HIDDEN) != 0 ? name : std::string();
}

}  // namespace quorrin::testing
