#pragma once
// The words a failure of the page reads with after "Unable to write <path>: ",
// as the Windows tests expect them: Wine's own English texts under Wine, and
// Windows' where its interface is in English. Elsewhere the words are the
// user's language, of which a test knows only the form.

#include <windows.h>

#include <string>

namespace quorrin::testing {

/// True when the tests run under Wine.
inline bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// The reason for `code` as the page must give it; empty when this system's
/// words are not known here.
inline std::string knownReason(DWORD code) {
  struct Words {
    DWORD code;
    const char* wine;
    const char* windows;
  };
  static const Words table[] = {
      {ERROR_PATH_NOT_FOUND, "Path not found", "The system cannot find the path specified"},
      {ERROR_ACCESS_DENIED, "Access denied", "Access is denied"},
      {ERROR_DISK_FULL, "Disk full", "There is not enough space on the disk"},
      {ERROR_ALREADY_EXISTS, "File already exists", "Cannot create a file when that file already exists"},
      {ERROR_INVALID_NAME, "Invalid name", "The filename, directory name, or volume label syntax is incorrect"},
      {ERROR_IO_DEVICE, "I/O device error", "The request could not be performed because of an I/O device error"},
  };
  const bool wine = underWine();
  if (!wine && PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_ENGLISH) return {};
  for (const Words& words : table)
    if (words.code == code) return wine ? words.wine : words.windows;
  return {};
}

/// True when `reason` has the form of the system's words: one line, not
/// empty, without a final full stop.
inline bool isOneLineReason(const std::string& reason) {
  return !reason.empty() && reason.find_first_of("\r\n") == std::string::npos && reason.back() != '.' &&
         reason.back() != ' ';
}

}  // namespace quorrin::testing
