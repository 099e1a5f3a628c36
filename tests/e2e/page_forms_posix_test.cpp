// JSON keys of names that are no UTF-8, which Windows does not have.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "e2e/workspace.h"

namespace quorrin::testing {
namespace {

using PageFormRunPosix = Workspace;
using Json = nlohmann::json;

// A name that is no UTF-8 is the same text as a key of the object as in the
// report, which reads it with its own library.
TEST_F(PageFormRunPosix, JsonKeysReadNamesThatAreNoUtf8AsTheReportDoes) {
  const std::vector<std::string> names{"\xFF\xFE.png", "\xE2\x28\xA1.png", "\xED\xA0\x80.png", "\xF0\x9F\x98.png",
                                       "\xC0\xAF\xC0\xC0.png", "\xC3\xA9\xF4\x90\x80\x80.png"};
  for (const std::string& name : names) write(name, name);
  const RunResult r = run({"-Input", "*.png", "-Output", "out", "--form=json", "--report=r.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  const nlohmann::ordered_json page = nlohmann::ordered_json::parse(read("out.json"));
  const Json report = Json::parse(read("r.json"));
  ASSERT_EQ(page.size(), names.size());
  ASSERT_EQ(report["files"].size(), names.size());
  std::size_t i = 0;
  for (const auto& [key, uri] : page.items()) {
    const Json& file = report["files"][i++];
    EXPECT_EQ(key, file["name"].get<std::string>());
    EXPECT_EQ(key, file["variable"].get<std::string>());
    EXPECT_TRUE(file.contains("nameBase64"));
  }
}

}  // namespace
}  // namespace quorrin::testing
