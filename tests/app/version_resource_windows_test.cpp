// The resources of quorrin.exe, read back as Explorer's Properties read
// them: the version's numbers and strings must be the project's own, the
// copyright line the one in LICENSE, and the manifest must name the same
// version; an icon is there for Explorer to show.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir_windows.h"

namespace quorrin {
namespace {

// A plain path: the binary's has ".." in it, which a "\\?\" path keeps.
std::wstring plainPath(const std::string& file) {
  std::wstring path(file.size(), L'\0');
  path.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, file.data(), static_cast<int>(file.size()),
                                                           path.data(), static_cast<int>(path.size()))));
  return path;
}

std::vector<unsigned char> versionInfoOf(const std::string& file) {
  const std::wstring path = plainPath(file);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<unsigned char> info(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data())) info.clear();
  return info;
}

std::string stringValue(std::vector<unsigned char>& info, const std::wstring& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) {
    return "<missing>";
  }
  return testing::utf8Of(std::wstring(value, wcsnlen(value, length)));
}

std::string licenseCopyrightLine() {
  std::ifstream license(std::string(QUORRIN_SOURCE_DIR) + "/LICENSE");
  std::string line;
  while (std::getline(license, line)) {
    if (line.rfind("Copyright ", 0) == 0) return line;
  }
  return "<no copyright line in LICENSE>";
}

TEST(VersionResourceWindows, NamesTheProjectVersionAndItsFacts) {
  // The test program carries the resource too; the check is on the exe shipped.
  std::vector<unsigned char> info = versionInfoOf(testing::quorrinBinary());
  ASSERT_FALSE(info.empty()) << "quorrin.exe has no version resource";

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const auto quad = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
  };
  const std::string version = QUORRIN_PROJECT_VERSION;
  EXPECT_EQ(quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version + ".0");
  EXPECT_EQ(quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS), version + ".0");
  EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

  const struct {
    const wchar_t* name;
    std::string expected;
  } strings[] = {
      {L"FileVersion", version},
      {L"ProductVersion", version},
      {L"ProductName", "Quorrin"},
      {L"FileDescription", QUORRIN_PROJECT_DESCRIPTION},
      {L"OriginalFilename", "quorrin.exe"},
      {L"LegalCopyright", licenseCopyrightLine()},
  };
  for (const auto& entry : strings) {
    EXPECT_EQ(stringValue(info, entry.name), entry.expected) << testing::utf8Of(entry.name);
  }
  // "Copyright (c) YEAR HOLDER": the holder is the publisher.
  const std::string copyright = licenseCopyrightLine();
  EXPECT_EQ(stringValue(info, L"CompanyName"), copyright.substr(copyright.find(' ', 14) + 1));
}

TEST(VersionResourceWindows, ManifestAndIconAreThere) {
  const HMODULE exe = LoadLibraryExW(plainPath(testing::quorrinBinary()).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(exe, nullptr);
  std::string manifest;
  if (const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
    const HGLOBAL loaded = LoadResource(exe, found);
    manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(exe, found));
  }
  const bool hasIcon = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr;  // RT_GROUP_ICON
  FreeLibrary(exe);

  EXPECT_NE(manifest.find("name=\"Quorrin\" version=\"" QUORRIN_PROJECT_VERSION ".0\""), std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("<description>" QUORRIN_PROJECT_DESCRIPTION "</description>"), std::string::npos);
  EXPECT_TRUE(hasIcon) << "quorrin.exe has no icon";
}

}  // namespace
}  // namespace quorrin
