// The report carries names that are not UTF-8 (bytes a POSIX name may hold)
// without loss.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "e2e/workspace.h"

namespace quorrin::testing {
namespace {

using Json = nlohmann::json;

std::string fromBase64(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

using LongOptionRunPosix = Workspace;

TEST_F(LongOptionRunPosix, ReportCarriesNamesThatAreNotUtf8Exactly) {
  const std::string latin1 = "caf\xE9.png";         // Latin-1, not UTF-8
  const std::string surrogate = "\xED\xA0\x80.png";  // an encoded surrogate
  const std::string utf8 = "caf\xC3\xA9.png";
  for (const std::string& name : {latin1, surrogate, utf8}) write(name, "abc");
  const RunResult r = run({"-Input", "*.png", "-Output", "page", "--report=r.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  const Json files = Json::parse(read("r.json"))["files"];
  ASSERT_EQ(files.size(), 3u);
  int exact = 0;
  for (const Json& file : files) {
    const std::string name = file["name"];
    if (name == utf8) {
      EXPECT_FALSE(file.contains("nameBase64"));
      continue;
    }
    // Readable with U+FFFD where a byte is not UTF-8, exact in Base64.
    EXPECT_NE(name.find("\xEF\xBF\xBD"), std::string::npos);
    ASSERT_TRUE(file.contains("nameBase64"));
    const std::string bytes = fromBase64(file["nameBase64"]);
    EXPECT_TRUE(bytes == latin1 || bytes == surrogate);
    ++exact;
  }
  EXPECT_EQ(exact, 2);
}

}  // namespace
}  // namespace quorrin::testing
