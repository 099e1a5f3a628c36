// The literal "\\?\" form of the Windows backend's paths: a table of how each
// kind of path is joined to the current directory, and the system's form of
// the program's own UTF-8 paths.

#include "files/extended_path_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/temp_dir_windows.h"

namespace quorrin {
namespace {

struct PathCase {
  const wchar_t* path;
  const wchar_t* current;
  const wchar_t* extended;
};

TEST(ExtendedPath, JoinsEachKindOfPathLiterally) {
  const PathCase cases[] = {
      // Relative: from the current directory, whichever form that is in.
      {L"page.html", L"C:\\Photos", L"\\\\?\\C:\\Photos\\page.html"},
      {L"page.html", L"C:\\", L"\\\\?\\C:\\page.html"},
      {L"page.html", L"\\\\?\\C:\\Photos\\", L"\\\\?\\C:\\Photos\\page.html"},
      {L"sub/page.html", L"C:\\Photos", L"\\\\?\\C:\\Photos\\sub\\page.html"},
      {L"*", L"\\\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir\\*"},
      {L"a", L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share\\a"},
      // Trailing dots and spaces stay: the listing yields such names.
      {L"dot.", L"C:\\x", L"\\\\?\\C:\\x\\dot."},
      {L"space ", L"C:\\x", L"\\\\?\\C:\\x\\space "},
      {L"dir. \\name..", L"C:\\x", L"\\\\?\\C:\\x\\dir. \\name.."},
      // "." and ".." go by name; nothing climbs above the root.
      {L".\\a\\.\\b", L"C:\\x", L"\\\\?\\C:\\x\\a\\b"},
      {L"..\\a", L"C:\\x\\y", L"\\\\?\\C:\\x\\a"},
      {L"..\\..\\..\\a", L"C:\\x", L"\\\\?\\C:\\a"},
      {L"a\\..", L"C:\\x", L"\\\\?\\C:\\x"},
      {L".", L"C:\\", L"\\\\?\\C:\\"},
      {L"a//b\\\\c", L"C:\\x", L"\\\\?\\C:\\x\\a\\b\\c"},
      // Absolute and rooted paths keep their own root.
      {L"D:\\other\\page.html", L"C:\\x", L"\\\\?\\D:\\other\\page.html"},
      {L"D:/other/../page.html", L"C:\\x", L"\\\\?\\D:\\page.html"},
      {L"\\top\\page.html", L"C:\\x\\y", L"\\\\?\\C:\\top\\page.html"},
      {L"/top", L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\top"},
      {L"\\\\server\\share\\a\\b", L"C:\\x", L"\\\\?\\UNC\\server\\share\\a\\b"},
      // Already in a form the system takes literally.
      {L"\\\\?\\C:\\x\\dot.", L"D:\\", L"\\\\?\\C:\\x\\dot."},
      {L"\\\\.\\nul", L"C:\\x", L"\\\\.\\nul"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(extendedPath(c.path, c.current), c.extended) << testing::utf8Of(c.path) << " in "
                                                           << testing::utf8Of(c.current);
  }
}

TEST(ExtendedPath, AComponentOfAnyLengthStaysWhole) {
  const std::wstring deep(400, L'd');
  EXPECT_EQ(extendedPath(deep + L"\\" + deep, L"C:\\x"), L"\\\\?\\C:\\x\\" + deep + L"\\" + deep);
}

TEST(SystemPath, StartsAtTheCurrentDirectoryInUtf16) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  // "日本 dot." in UTF-8, and a lone surrogate in its three-byte form.
  EXPECT_EQ(systemPath("\xE6\x97\xA5\xE6\x9C\xAC dot."), testing::testPath("") + L"\u65E5\u672C dot.");
  const std::wstring lone{L'a', wchar_t(0xD800)};
  EXPECT_EQ(systemPath("a\xED\xA0\x80"), testing::testPath("") + lone);
  EXPECT_EQ(systemPath(""), L"");
}

TEST(SystemPath, DevicesStayDevices) {
  testing::ScopedTempDir dir;
  ASSERT_TRUE(dir.enter());
  EXPECT_EQ(systemPath("nul"), L"\\\\.\\nul");
  EXPECT_EQ(systemPath("CON"), L"\\\\.\\CON");
}

}  // namespace
}  // namespace quorrin
