// Windows backend of the listing: the directory search with the entries'
// real attributes. Names are UTF-8 in the program and UTF-16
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

}  // namespace

bool identityOf(const std::string& path, FileIdentity& identity) {
  try {
    const std::wstring wide = systemPath(path);
    return !wide.empty() && identityOfWide(wide, identity);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::vector<std::string> listDirectory(std::string_view pattern, ListFilter filter, std::string* failure,
                                       ListingSpread, const std::vector<FileIdentity>& leftOut) {
  std::vector<std::string> names;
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
      for (;;) {
        if (passes(found.dwFileAttributes, filter) && (leftOut.empty() || !isLeftOut(search, found, leftOut))) {
          std::string name;
          appendUtf8(std::wstring_view(found.cFileName), name);
          names.push_back(std::move(name));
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
