// Windows backend of the listing: the directory search with the entries'
// real attributes. Names are UTF-8 in the program and UTF-16
// at the wide calls, every path in the literal "\\?\" form (see
// extended_path_windows.h), so a name in any script, a name with a trailing
// dot or space and a path of any length all work.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "files/extended_path_windows.h"
#include "files/listing.h"
#include "files/listing_order.h"
#include "files/windows_calls.h"
#include "system/byte_buffer.h"
#include "system/termination.h"
#include "text/utf16.h"

namespace quorrin {

namespace {

const WindowsCalls& sys() { return windowsCalls(); }

bool identityOfWide(const std::wstring& path, FileIdentity& identity) {
  const HANDLE file = sys().createFile(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = sys().getFileInformationByHandle(file, &information) != 0;
  sys().closeHandle(file);
  if (!known) return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  identity.length = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  identity.written = static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                               information.ftLastWriteTime.dwLowDateTime);
  return true;
}

// True when the entry `found` of the search `search` is one of `leftOut`.
// The search gives no identities: only an entry of the same length and last
// write as one of them is opened to tell.
bool isLeftOut(const std::wstring& search, const WIN32_FIND_DATAW& found, const std::vector<FileIdentity>& leftOut) {
  const std::uint64_t length = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  const auto written = static_cast<std::int64_t>((std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                                                 found.ftLastWriteTime.dwLowDateTime);
  for (const FileIdentity& file : leftOut) {
    if (file.length != length || file.written != written) continue;
    FileIdentity entry;
    const std::wstring path = search.substr(0, search.find_last_of(L'\\') + 1) + found.cFileName;
    if (identityOfWide(path, entry) && entry.sameFile(file)) return true;
  }
  return false;
}

// Reads one folder of a walk as the POSIX backend does; ERROR_SUCCESS, or
// the system's code when it could not be read to its end.
DWORD readFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
                 const std::vector<FileIdentity>& leftOut, std::vector<std::string>& files,
                 std::vector<std::string>& folders) {
  const std::wstring search = systemPath(folder.empty() ? std::string("*") : folder + "/*", PathOf::ListedFile);
  if (search.empty()) return ERROR_NOT_ENOUGH_MEMORY;
  WIN32_FIND_DATAW found{};
  const HANDLE find = sys().findFirstFile(search.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
  }
  DWORD ended = ERROR_NO_MORE_FILES;
  std::string path;
  for (;;) {
    const std::wstring_view name(found.cFileName);
    const DWORD attributes = found.dwFileAttributes;
    if (name != L"." && name != L"..") {
      path.assign(folder).append(folder.empty() ? "" : "/");
      appendUtf8(name, path);
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A junction or a link to a folder is not followed.
        const DWORD skipped = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if ((attributes & skipped) == 0) folders.push_back(path);
      } else if (passes(attributes, ListFilter::Plain) && wanted(path) &&
                 (leftOut.empty() || !isLeftOut(search, found, leftOut))) {
        files.push_back(path);
      }
    }
    if (!sys().findNextFile(find, &found)) {
      ended = GetLastError();
      break;
    }
  }
  sys().findClose(find);
  if (ended == ERROR_NO_MORE_FILES) return ERROR_SUCCESS;
  return ended != ERROR_SUCCESS ? ended : ERROR_READ_FAULT;
}

}  // namespace

bool identityOf(const std::string& path, FileIdentity& identity) {
  try {
    const std::wstring wide = systemPath(path);
    return !wide.empty() && identityOfWide(wide, identity);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

const std::string_view FOLDER_SEPARATORS = "/\\";

NameList listTree(const std::function<bool(std::string_view path)>& wanted, const std::vector<FileIdentity>& leftOut,
                  std::vector<UnlistedFolder>& unlisted, std::string* failure, ListingSpread) {
  NameList paths;
  unlisted.clear();
  if (failure != nullptr) failure->clear();
  DWORD error = ERROR_SUCCESS;
  try {
    std::vector<std::string> pending{std::string()};
    std::vector<std::string> files;
    std::vector<std::string> folders;
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      files.clear();
      folders.clear();
      const DWORD folderError = readFolder(folder, wanted, leftOut, files, folders);
      if (folderError != ERROR_SUCCESS) {
        if (folder.empty()) {
          error = folderError;
          break;
        }
        unlisted.push_back(UnlistedFolder{folder, systemMessage(folderError)});
        continue;
      }
      for (const std::string& file : files) paths.push_back(file);
      for (std::string& below : folders) pending.push_back(std::move(below));
    }
    if (error == ERROR_SUCCESS) {
      sortListing(paths);
      std::sort(unlisted.begin(), unlisted.end(),
                [](const UnlistedFolder& a, const UnlistedFolder& b) { return listedBefore(a.path, b.path); });
    }
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error != ERROR_SUCCESS) {
    paths.clear();
    unlisted.clear();
    if (failure != nullptr) {
      try {
        *failure = systemMessage(error);
      } catch (const std::bad_alloc&) {
        failure->clear();
      }
    }
  }
  return paths;
}

NameList listDirectory(std::string_view pattern, ListFilter filter, std::string* failure, ListingSpread,
                       const std::vector<FileIdentity>& leftOut) {
  NameList names;
  names.setFileBytes(0);  // until a file is found
  if (failure != nullptr) failure->clear();
  DWORD error = ERROR_SUCCESS;
  try {
    const std::size_t separator = pattern.find_last_of("/\\:");
    if (pattern.empty() || separator == pattern.size() - 1) return names;
    const std::wstring search = systemPath(pattern);
    if (search.empty()) return names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = sys().findFirstFile(search.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
      // Nothing that matches is no failure; a folder that cannot be read is.
      error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) error = ERROR_SUCCESS;
    } else {
      DWORD ended = ERROR_NO_MORE_FILES;
      std::string name;  // its room kept from entry to entry
      std::uint64_t fileBytes = 0;
      for (;;) {
        if (passes(found.dwFileAttributes, filter) && (leftOut.empty() || !isLeftOut(search, found, leftOut))) {
          name.clear();
          appendUtf8(std::wstring_view(found.cFileName), name);
          names.push_back(name);
          fileBytes += static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        }
        if (!sys().findNextFile(find, &found)) {
          ended = GetLastError();
          break;
        }
      }
      sys().findClose(find);
      // A listing that broke off would pass for the whole directory.
      if (ended != ERROR_NO_MORE_FILES) error = ended != ERROR_SUCCESS ? ended : ERROR_READ_FAULT;
      sortListing(names);
      names.setFileBytes(fileBytes);
    }
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error != ERROR_SUCCESS) {
    names.clear();
    if (failure != nullptr) {
      try {
        *failure = systemMessage(error);
      } catch (const std::bad_alloc&) {
        failure->clear();
      }
    }
  }
  return names;
}

}  // namespace quorrin
