// Runs of the built binary at the edges of the report, the old page and the
// quiet console: the report pointed at the page, at links, at standard
// output and at what cannot be written; an old page under a failing or
// empty run; and what --quiet leaves on the console.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/workspace.h"
#include "support/case_name.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Edges = Workspace;

const std::string kPage = kImageHead + imageLine("jsFileApng", "data:image/png;base64,YWJj") + kImageFoot;

// The JSON at the end of `output`, after the console's lines.
Json jsonAtEnd(const std::string& output) {
  const std::size_t start = output.find("\n{\n");
  return start == std::string::npos ? Json() : Json::parse(output.substr(start + 1), nullptr, false);
}

TEST_F(Edges, AReportThatIsThePageIsRefusedBeforeAnythingIsWritten) {
  write("a.png", "abc");
  fs::create_directory(path("out"));
  write("old.html", "precious");
  fs::create_hard_link(path("old.html"), path("hard.html"));
  fs::create_symlink("old.html", path("soft.json"));
  const struct {
    std::vector<std::string> words;
    const char* report;
  } cases[] = {
      {{"-Output", "out/page"}, "out/../out/page.html"},  // neither exists yet
      {{"-Output", "old"}, "hard.html"},
      {{"-Output", "old"}, "soft.json"},
      {{"-Output", "hard"}, "./old.html"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"-Input", "*.png", "-R", std::string("--report=") + c.report};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 1) << caseName(words);
    EXPECT_EQ(reports(r.output), std::string("Unable to write ") + c.report + ": It is the page\n") << r.output;
    EXPECT_FALSE(exists("out/page.html"));
    EXPECT_EQ(read("old.html"), "precious");
    EXPECT_TRUE(fs::is_symlink(path("soft.json")));
  }
}

// Found before the prompt, which would otherwise wait for its answer.
TEST_F(Edges, AReportThatCannotBeWrittenStopsTheRunBeforeThePrompt) {
  write("a.png", "abc");
  write("page.html", "precious");
  fs::create_directory(path("folder"));
  for (const char* report : {"folder", "missing/r.json"}) {
    const RunResult r = run({"-Input", "*.png", "-Output", "page", std::string("--report=") + report}, "y");
    EXPECT_EQ(r.status, 1) << report;
    const std::string said = reports(r.output);
    EXPECT_EQ(said.rfind(std::string("Unable to write ") + report + ": ", 0), 0u) << r.output;
    EXPECT_EQ(said.find("replace?"), std::string::npos) << r.output;
    EXPECT_EQ(read("page.html"), "precious");
  }
  EXPECT_EQ(reports(run({"-Input", "*.png", "-Output", "page", "-R", "--report=folder"}).output),
            "Unable to write folder: Is a directory\n");
}

TEST_F(Edges, TheReportIsPublishedAsThePageIs) {
  write("a.png", "abc");
  fs::create_directory(path("sub"));
  write("sub/real.json", "old report");
  fs::create_symlink("sub/real.json", path("r.json"));
  RunResult r = run({"-Input", "*.png", "-Output", "page", "--report=r.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(path("r.json")));
  EXPECT_EQ(Json::parse(read("sub/real.json"))["files"].size(), 1u);

  // A link to a pipe (the test's own standard output, where the run's lines
  // go): written straight through, after the lines, and the link stays.
  fs::create_symlink("/proc/self/fd/1", path("mine.json"));
  r = run({"-Input", "*.png", "-Output", "page", "-R", "--report=mine.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(jsonAtEnd(r.output)["pageWritten"], true) << r.output;
  EXPECT_TRUE(fs::is_symlink(path("mine.json")));

  // A report that fails to be written leaves the earlier one as it was.
  write("sub/real.json", "old report");
  RunOptions limited;
  limited.fileSizeLimit = 400;  // the page fits, the report does not
  r = run({"-Input", "*.png", "-Output", "small", "--report=r.json"}, std::nullopt, limited);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Unable to write r.json: File too large\n"), std::string::npos) << r.output;
  EXPECT_EQ(read("sub/real.json"), "old report");
  EXPECT_EQ(read("small.html"), kPage);
}

// An earlier report that the mask matches is left out like the old page, so
// the same command gives the same page again.
TEST_F(Edges, AnEarlierReportIsNeverEmbedded) {
  write("a.png", "abc");
  const std::vector<std::string> words{"-Input", "*", "-Output", "page", "-R", "--report=r.json"};
  for (int i = 0; i < 2; ++i) {
    const RunResult r = run(words);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(reports(r.output), "Processed a.png\n") << i;
    EXPECT_EQ(read("page.html"), kPage) << i;
    EXPECT_EQ(Json::parse(read("r.json"))["files"].size(), 1u) << i;
  }
}

TEST_F(Edges, DashIsStandardOutputExceptBesideTheStdoutPage) {
  write("a.png", "abc");
  RunResult r = run({"-Input", "*.png", "-Output", "page", "--report=-"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("   Report to standard output\n"), std::string::npos);
  EXPECT_NE(r.output.find("Processed a.png\n{\n"), std::string::npos) << r.output;
  EXPECT_EQ(jsonAtEnd(r.output)["files"][0]["name"], "a.png");
  EXPECT_FALSE(exists("-"));
  for (const auto& words : std::vector<std::vector<std::string>>{{"--stdout", "--report=-", "-Input", "*.png"},
                                                                 {"--report=-", "-Input", "*.png", "--stdout"}}) {
    r = run(words);
    EXPECT_EQ(r.status, 1) << caseName(words);
    EXPECT_NE(r.output.find("   Argument unknown: \"--report=-\"\n"), std::string::npos) << r.output;
  }
}

TEST_F(Edges, TheReportTellsSizesWhereTheSystemCanAndTheFilesNeverReached) {
  write("a.png", "abc");
  ASSERT_EQ(::truncate(path("a.png").c_str(), 3), 0);
  write("huge.bin", "");
  ASSERT_EQ(::truncate(path("huge.bin").c_str(), 4ll << 30), 0);  // sparse
  fs::create_directory(path("out"));
  RunResult r = run({"-Input", "*", "-Output", "out/page", "--report=out/r.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  Json report = Json::parse(read("out/r.json"));
  EXPECT_EQ(report["files"][1]["status"], "failed");
  EXPECT_EQ(report["files"][1]["size"], 4ull << 30);

  // The page cannot take its head: no file is reached, each is listed so.
  fs::create_symlink("/dev/full", path("full.html"));
  r = run({"-Input", "*.png", "-Output", "full", "--report=out/r.json"});
  EXPECT_EQ(r.status, 1) << r.output;
  report = Json::parse(read("out/r.json"));
  EXPECT_EQ(report["pageWritten"], false);
  EXPECT_EQ(report["reason"], "No space left on device");
  ASSERT_EQ(report["files"].size(), 1u);
  EXPECT_EQ(report["files"][0]["status"], "notReached");
  EXPECT_EQ(report["files"][0]["size"], 3);
  EXPECT_EQ(report["files"][0]["mimeType"], "image/png");
  EXPECT_EQ(report["totals"]["notReached"], 1);
}

TEST_F(Edges, AnOldPageStaysUnlessNoFileMatches) {
  write("big.png", std::string(2 << 20, 'b'));
  write("page.html", "precious");
  RunOptions limited;
  limited.fileSizeLimit = 1 << 20;
  RunResult r = run({"-Input", "*.png", "-Output", "page", "-Replace"}, std::nullopt, limited);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(reports(r.output).substr(reports(r.output).rfind("Unable")), "Unable to write page.html: File too large\n");
  EXPECT_EQ(read("page.html"), "precious");

  // No match: the old page goes as it always did; through a link, the file
  // at its end goes and the link stays.
  r = run({"-Input", "*.none", "-Output", "page", "-Replace"});
  EXPECT_EQ(reports(r.output), "No file matches the mask\n");
  EXPECT_FALSE(exists("page.html"));
  fs::create_directory(path("sub"));
  write("sub/old.html", "old");
  fs::create_symlink("sub/old.html", path("page.html"));
  r = run({"-Input", "*.none", "-Output", "page"}, "y");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(exists("sub/old.html"));
  EXPECT_TRUE(fs::is_symlink(path("page.html")));
}

TEST_F(Edges, QuietLeavesOnlyFailuresThePromptAndComplaints) {
  write("a.png", "abc");
  write("empty.png", "");
  const struct {
    std::vector<std::string> words;
    std::optional<std::string> input;
    std::string output;
  } cases[] = {
      {{"-Input", "a.png", "-Output", "page", "--quiet"}, std::nullopt, ""},
      {{"--quiet", "-Input", "*.png", "-Output", "page", "-R", "-Hex"}, std::nullopt, "Unable to process empty.png\n"},
      {{"--quiet", "-Bogus"}, std::nullopt, "   Argument unknown: \"-Bogus\"\n"},
      {{"--quiet", "-Input", "a.png"}, std::nullopt, "Output file not specified\n"},
      {{"--quiet", "-Input", "a.png", "-Output", "page"}, "n",
       "\"page.html\" already exists, replace? [Yes/No/Always]\nAborded\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.words, c.input);
    EXPECT_EQ(r.output, c.output) << caseName(c.words);
  }
}

}  // namespace
}  // namespace quorrin::testing
