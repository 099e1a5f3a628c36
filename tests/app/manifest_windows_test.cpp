// The manifest built into the program (and into these tests): the narrow
// calls that the C runtime still makes speak UTF-8, as the program does.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/temp_dir_windows.h"

namespace quorrin {
namespace {

// Windows 10 version 1903 and later take the code page from a manifest, and
// so does Wine, whichever version it plays. GetVersionEx tells the truth to a
// program whose manifest names the system.
bool knowsUtf8CodePage() {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) return true;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const BOOL known = GetVersionExW(&version);
#pragma GCC diagnostic pop
  return known && (version.dwMajorVersion > 10 || (version.dwMajorVersion == 10 && version.dwBuildNumber >= 18362));
}

TEST(ManifestWindows, NarrowCallsSpeakUtf8) {
  if (!knowsUtf8CodePage()) GTEST_SKIP() << "this Windows predates the UTF-8 code page of a manifest";
  EXPECT_EQ(GetACP(), UINT{CP_UTF8});
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.valid());
  // 日本 été.txt, made by the narrow call, found by its wide name.
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9.txt";
  const HANDLE file = CreateFileA(dir.pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_NE(GetFileAttributesW((testing::testPath(dir.path()) + L"\\\u65E5\u672C \u00E9t\u00E9.txt").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace quorrin
