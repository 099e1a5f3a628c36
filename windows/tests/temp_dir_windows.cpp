// The temporary directory of a test on Windows: under GetTempPath, removed
// with everything in it, attributes that would stop the removal cleared first.

#include <windows.h>

#include <string>

#include "support/temp_dir.h"

namespace quorrin::testing {
namespace {

// Works depth first, because Windows removes a directory only once it is empty. Failures are not
// reported: an entry that cannot be deleted stays, and so do the directories above it.
void removeTree(const std::string& directory) {
  WIN32_FIND_DATAA found{};
  const HANDLE find = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = directory + "\\" + name;
      // Read-only, hidden and system entries refuse deletion until cleared.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A link to a directory carries both attributes. Descending into it would delete the files
      // of its target, so it goes to the other branch, where only the link itself is removed.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        removeTree(path);
      } else if (!DeleteFileA(path.c_str())) {
        RemoveDirectoryA(path.c_str());  // a link to a directory
      }
    } while (FindNextFileA(find, &found));
    // An open search handle can keep the directory from being removed, so it is closed first.
    FindClose(find);
  }
  RemoveDirectoryA(directory.c_str());
}

}  // namespace

// On failure path_ stays empty; enter() then returns false and the destructor removes nothing.
ScopedTempDir::ScopedTempDir() {
  char base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof base, base);
  // For a buffer that is too small the call returns the size it needs, so a larger value means
  // base holds no path.
  if (length == 0 || length > MAX_PATH) return;
  std::string root(base, length);
  if (root.back() != '\\' && root.back() != '/') root += '\\';
  // A name of our own: the process id and a counter, retried while taken.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = root + "quorrin-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(++counter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a taken name is worth another number; other errors end the attempts.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScopedTempDir::~ScopedTempDir() {
  // A directory that is the working directory cannot be removed on Windows.
  if (!previousCwd_.empty()) SetCurrentDirectoryA(previousCwd_.c_str());
  if (!path_.empty()) removeTree(path_);
}

std::string ScopedTempDir::pathOf(std::string_view name) const {
  std::string out = path_;
  out += '\\';
  out += name;
  return out;
}

bool ScopedTempDir::enter() {
  if (path_.empty()) return false;
  // Only the first call records the directory. A second one would record the temporary directory
  // itself, and the destructor could no longer step out of it.
  if (previousCwd_.empty()) {
    char cwd[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
    if (length == 0 || length > MAX_PATH) return false;
    previousCwd_.assign(cwd, length);
  }
  return SetCurrentDirectoryA(path_.c_str()) != 0;
}

bool writeFileBytes(const std::string& path, std::string_view bytes) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(bytes.size() - done);
    // A write of zero bytes counts as failure, or the loop might never end.
    if (!WriteFile(file, bytes.data() + done, wanted, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    done += written;
  }
  // CloseHandle stands first so that it also runs after a failed write.
  return CloseHandle(file) != 0 && ok;
}

// A file that cannot be opened and an empty one both give an empty string; entryExists can tell a
// missing file apart.
std::string readFileBytes(const std::string& path) {
  std::string out;
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return out;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    // Success with zero bytes marks the end of the file.
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    out.append(chunk, got);
  }
  CloseHandle(file);
  return out;
}

// True for directories as well as files.
bool entryExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quorrin::testing
