#include "files/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quorrin {
namespace {

// The one grammar both backends read, in both widths of character.
TEST(TemporaryName, OnlyTheExactFormNamesItsProcess) {
  struct Case {
    const char* name;
    bool longBare;
    unsigned long long pid;
  };
  const Case cases[] = {
      {".page.html.4242-1.tmp", false, 4242},
      {".page.html.4242-17.tmp", false, 4242},
      {".quorrin.4242-1.tmp", true, 4242},     // the short stem of a long name
      {".quorrin.4242-1.tmp", false, 0},       // not for a name that takes the tag
      {".page.html.04242-1.tmp", false, 0},    // a leading zero
      {".page.html.4242-01.tmp", false, 0},
      {".page.html.4242.tmp", false, 0},       // no serial
      {".page.html.-1.tmp", false, 0},         // no process
      {".page.html.42x2-1.tmp", false, 0},
      {".other.html.4242-1.tmp", false, 0},    // another page's
      {"page.html.4242-1.tmp", false, 0},      // not hidden
      {".page.html.4242-1.tmpx", false, 0},
      {".page.html.4242-1", false, 0},
      {".page.html.12345678901234567890-1.tmp", false, 0},  // past 19 digits
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    EXPECT_EQ(temporaryOwner<char>(name, "page.html", c.longBare), c.pid) << c.name;
    const std::wstring wide(name.begin(), name.end());
    EXPECT_EQ(temporaryOwner<wchar_t>(wide, L"page.html", c.longBare), c.pid) << c.name;
  }
}

}  // namespace
}  // namespace quorrin
