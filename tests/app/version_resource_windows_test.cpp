// The version resource of quorrin.exe, read back as Explorer's Properties
// read it: the numbers and the strings must be the project's own, and the
// copyright line the one in LICENSE.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir_windows.h"

namespace quorrin {
namespace {

std::vector<unsigned char> versionInfoOf(const std::string& file) {
  // A plain path: the binary's has ".." in it, which a "\\?\" path keeps.
  std::wstring path(file.size(), L'\0');
  path.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, file.data(), static_cast<int>(file.size()),
                                                           path.data(), static_cast<int>(path.size()))));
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

}  // namespace
}  // namespace quorrin
