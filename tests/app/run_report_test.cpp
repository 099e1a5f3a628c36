// The report's options: the one-dash ones first, then each long option's
// entry as its row gives it, in the rows' order.

#include "app/run_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/program_state.h"

namespace quorrin {
namespace {

using Json = nlohmann::ordered_json;

Json reportedOptions(const ProgramState& state) {
  RunSummary summary;
  summary.state = &state;
  return Json::parse(runReportText(summary))["options"];
}

TEST(RunReport, OptionsFollowTheStateInTheirOrder) {
  ProgramState plain;
  plain.inputMask = "*.png";
  ProgramState all = plain;
  all.flags = FLAG_REPLACE | FLAG_HEX | FLAG_JAVASCRIPT;
  all.mime = MimeTypes::Standard;
  all.strict = true;
  all.pageToStandardOutput = true;
  all.reportPath = "r.json";
  const struct {
    const ProgramState& state;
    Json expected;
  } cases[] = {
      {plain, Json{{"input", "*.png"}, {"replace", false}, {"hex", false}, {"javaScript", false},
                   {"mime", "classic"}, {"strict", false}, {"stdout", false}}},
      {all, Json{{"input", "*.png"}, {"replace", true}, {"hex", true}, {"javaScript", true},
                 {"mime", "standard"}, {"strict", true}, {"stdout", true}}},
  };
  for (const auto& c : cases) {
    const Json options = reportedOptions(c.state);
    // Leading: an option added later may follow, but these keep their places.
    std::vector<std::string> keys;
    for (const auto& [key, value] : options.items()) keys.push_back(key);
    ASSERT_GE(keys.size(), c.expected.size()) << options.dump();
    std::size_t i = 0;
    for (const auto& [key, value] : c.expected.items()) {
      EXPECT_EQ(keys[i], key);
      EXPECT_EQ(options[key], value) << key;
      ++i;
    }
  }
}

}  // namespace
}  // namespace quorrin
