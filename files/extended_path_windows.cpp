#include "files/extended_path_windows.h"

#include <windows.h>

#include <new>
#include <vector>

#include "text/utf16.h"

namespace quorrin {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool isLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool startsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "C:" followed by a separator or nothing.
bool hasDrive(std::wstring_view path) {
  return path.size() >= 2 && isLetter(path[0]) && path[1] == L':' && (path.size() == 2 || isSeparator(path[2]));
}
// Two separators and a server name: "\\server\share".
bool isUnc(std::wstring_view path) {
  return path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

// Takes the next component off the front of `rest`; skips separators before it.
std::wstring_view takeComponent(std::wstring_view& rest) {
  while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
  std::size_t end = 0;
  while (end < rest.size() && !isSeparator(rest[end])) ++end;
  const std::wstring_view component = rest.substr(0, end);
  rest.remove_prefix(end);
  return component;
}

// Splits an absolute path into its root as the "\\?\" form spells it ("C:"
// or "UNC\server\share") and what follows. False when it has no root.
bool splitRoot(std::wstring_view path, std::wstring& root, std::wstring_view& rest) {
  if (startsWith(path, L"\\\\?\\UNC\\")) {
    path.remove_prefix(8);
    rest = path;
    const std::wstring_view server = takeComponent(rest);
    const std::wstring_view share = takeComponent(rest);
    root.assign(L"UNC\\").append(server).append(L"\\").append(share);
    return true;
  }
  if (startsWith(path, L"\\\\?\\")) path.remove_prefix(4);
  if (hasDrive(path)) {
    root.assign(path.substr(0, 2));
    rest = path.substr(2);
    return true;
  }
  if (isUnc(path)) {
    rest = path.substr(2);
    const std::wstring_view server = takeComponent(rest);
    const std::wstring_view share = takeComponent(rest);
    root.assign(L"UNC\\").append(server).append(L"\\").append(share);
    return true;
  }
  return false;
}

// Adds the components of `rest` to `components`: "." stays where it is, ".."
// takes the last one away (never the root).
void addComponents(std::wstring_view rest, std::vector<std::wstring_view>& components) {
  while (!rest.empty()) {
    const std::wstring_view component = takeComponent(rest);
    if (component.empty() || component == L".") continue;
    if (component == L"..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
}

// The answer of a Win32 call that fills a buffer and says how long it must be.
template <class Call>
std::wstring filled(Call call) {
  std::wstring text(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = call(static_cast<DWORD>(text.size()), text.data());
    if (length == 0) return {};
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length);  // the size needed, its terminating zero included
  }
  return {};
}

}  // namespace

std::wstring extendedPath(std::wstring_view path, std::wstring_view currentDirectory) {
  if (startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\")) return std::wstring(path);
  std::wstring root;
  std::wstring_view rest;
  std::vector<std::wstring_view> components;
  if (!splitRoot(path, root, rest)) {
    std::wstring_view currentRest;
    if (!splitRoot(currentDirectory, root, currentRest)) return {};
    // A path that begins with a separator starts at the current root.
    if (path.empty() || !isSeparator(path.front())) addComponents(currentRest, components);
    rest = path;
  }
  addComponents(rest, components);

  std::wstring out = L"\\\\?\\" + root;
  if (components.empty()) out += L'\\';
  for (const std::wstring_view component : components) {
    out += L'\\';
    out += component;
  }
  return out;
}

std::wstring systemPath(std::string_view path, PathOf kind) {
  try {
    std::wstring wide;
    appendUtf16(path, wide);
    if (wide.empty()) return {};
    if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
    if (kind == PathOf::UserPath) {
      // Which names are devices depends on the Windows version; Win32 itself
      // says so, and a device keeps meaning the device.
      const std::wstring full = filled([&wide](DWORD size, wchar_t* buffer) {
        return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
      });
      if (startsWith(full, L"\\\\.\\")) return full;
    }

    if (wide.size() >= 2 && isLetter(wide[0]) && wide[1] == L':' && !hasDrive(wide)) {
      // "D:name" is relative to the current directory of drive D.
      const std::wstring drive = wide.substr(0, 2);
      const std::wstring current = filled([&drive](DWORD size, wchar_t* buffer) {
        return GetFullPathNameW(drive.c_str(), size, buffer, nullptr);
      });
      return extendedPath(std::wstring_view(wide).substr(2), current);
    }
    const std::wstring current = filled([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); });
    return extendedPath(wide, current);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace quorrin
