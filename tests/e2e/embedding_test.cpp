// Whole runs of the built binary in real temporary directories: which files a
// mask selects, the pages byte for byte, the overwrite prompt answered from a
// pipe, and the failures that must not lose or fake anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/workspace.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;

using EmbeddingRun = Workspace;

// The four rounds cross two choices: image page or script page, base64 or hex. For the bytes "abc"
// base64 gives YWJj and hex gives %61%62%63. The mask is lower case and the file is My Photo.PNG,
// so a match here also shows that letter case is ignored; the variable name drops the space and
// the dot and keeps one capital after jsFile.
TEST_F(EmbeddingRun, OnePhotoPageInEveryFormByteForByte) {
  struct Case {
    std::vector<std::string> extra;
    std::string page;
  };
  const std::vector<Case> cases{
      {{}, kImageHead + imageLine("jsFileMyphotopng", "data:image/png;base64,YWJj") + kImageFoot},
      {{"-Hex"}, kImageHead + imageLine("jsFileMyphotopng", "data:image/png,%61%62%63") + kImageFoot},
      {{"-JavaScript"},
       kScriptHead + "      var jsFileMyphotopng = \"data:image/png;base64,YWJj\";\r\n" + kScriptFoot},
      {{"-JS", "-H"},
       kScriptHead + "      var jsFileMyphotopng = \"data:image/png,%61%62%63\";\r\n" + kScriptFoot},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A page left by the previous round would bring up the overwrite question, and this run
    // supplies no answer. In the first round there is nothing to remove, which fs::remove reports
    // by returning false, not by failing.
    fs::remove(path("page.html"));
    write("My Photo.PNG", "abc");
    std::vector<std::string> words = cases[i].extra;
    words.insert(words.end(), {"-Input", "*.png", "-Output", "page"});
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(reports(r.output), "Processed My Photo.PNG\n");
    EXPECT_EQ(read("page.html"), cases[i].page);
  }
}

// An empty input counts as a file that cannot be processed, yet the run still ends with 0 and
// writes a complete page with no entries.
TEST_F(EmbeddingRun, PageOfFailedFilesHoldsHeadAndFoot) {
  write("empty.png", "");
  RunResult r = run({"-Input", "*", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(reports(r.output), "Unable to process empty.png\n");
  EXPECT_EQ(read("page.html"), kImageHead + kImageFoot);

  // The first run left page.html behind, so this one needs -Replace to get past the question.
  r = run({"-Input", "*.png", "-Output", "page", "-JavaScript", "-Replace"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("page.html"), kScriptHead + kScriptFoot);
}

// The expected lists fix the matching rules. A mask has to fit only the start of a name, so "a"
// takes a.png.txt and "*.png" takes it too. A star ends at the first place where the next mask
// character occurs: in a.b.png that is the first dot, after which "b.png" does not continue with
// "png", so "*.png" leaves it out. The order ignores case, with image.PNG before Zed.png.
TEST_F(EmbeddingRun, MaskSelectsFilesInNameOrder) {
  for (const char* name : {"a.png", "image.PNG", "a.png.txt", "a.b.png", "README", "Zed.png", "b.gif"})
    write(name, "x");
  struct Case {
    const char* mask;
    const char* processed;
  };
  const std::vector<Case> cases{
      {"*.png", "a.png a.png.txt image.PNG Zed.png"},
      {"*.*", "a.b.png a.png a.png.txt b.gif image.PNG Zed.png"},
      {"a", "a.b.png a.png a.png.txt"},
      {"?.png", "a.png a.png.txt"},
      {"README", "README"},
      {"*g", "a.b.png a.png a.png.txt b.gif image.PNG Zed.png"},
      {"*?", ""},
  };
  for (const Case& c : cases) {
    // The page goes into a directory that is not there yet, so a mask that matches fails on
    // writing, while one that matches nothing ends with 0 before the page matters.
    const RunResult r = run({"-Input", c.mask, "-Output", "out/page"});
    std::string expected;
    // Turns the space-separated list into the report lines, which works because none of the names
    // holds a space. An empty list leaves expected empty and so selects the no-match branch.
    for (std::string rest = c.processed; !rest.empty();) {
      const std::size_t space = rest.find(' ');
      expected += "Processed " + rest.substr(0, space) + "\n";
      rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    if (expected.empty()) {
      EXPECT_EQ(reports(r.output), "No file matches the mask\n") << c.mask;
      EXPECT_EQ(r.status, 0);
    } else {
      // The output directory does not exist: nothing is encoded, and one
      // line says the page cannot be written.
      EXPECT_EQ(reports(r.output).substr(0, 31), "Unable to write out/page.html: ") << c.mask;
      EXPECT_EQ(r.status, 1);
      fs::create_directory(path("out"));
      const RunResult written = run({"-Input", c.mask, "-Output", "out/page"});
      EXPECT_EQ(reports(written.output), expected) << c.mask;
      // Removed again so that the next mask also starts without the directory.
      fs::remove_all(path("out"));
    }
  }
}

TEST_F(EmbeddingRun, PromptAnswersFromAPipe) {
  struct Case {
    // No value stands for a closed standard input, an empty string for one that is at its end at
    // once.
    std::optional<std::string> keys;
    int status;
    bool replaced;
  };
  // Other keys are passed over until an answer comes: "xq\ny" replaces the page. Input that ends
  // without an answer, as with "zzz", counts as No.
  const std::vector<Case> cases{
      {"y", 0, true}, {"Y", 0, true},  {"a", 0, true},  {"A\n", 0, true}, {"xq\ny", 0, true},
      {"n", 1, false}, {"N", 1, false}, {"", 1, false}, {std::nullopt, 1, false}, {"zzz", 1, false},
  };
  for (const Case& c : cases) {
    // Both files are written anew because an earlier round may have replaced the page.
    write("pic.png", "abc");
    write("page.html", "old page");
    const RunResult r = run({"-Input", "*", "-Output", "page"}, c.keys);
    EXPECT_EQ(r.status, c.status) << c.keys.value_or("<closed>");
    EXPECT_NE(r.output.find("\"page.html\" already exists, replace? [Yes/No/Always]"), std::string::npos);
    if (c.replaced) {
      EXPECT_EQ(read("page.html"),
                kImageHead + imageLine("jsFilePicpng", "data:image/png;base64,YWJj") + kImageFoot);
      EXPECT_NE(r.output.find("]\nProcessed pic.png\n"), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(read("page.html"), "old page");
      EXPECT_NE(r.output.find("]\nAborded\n"), std::string::npos) << r.output;
      // A refusal has to come before any input is encoded.
      EXPECT_EQ(r.output.find("Processed"), std::string::npos);
    }
  }
}

// The mask * also fits page.html, so the single report line shows that the output page is left out
// of its own inputs.
TEST_F(EmbeddingRun, ReplaceSkipsThePromptAndNeverEmbedsThePages) {
  write("page.html", "old page");
  write("z.txt", "abc");
  const RunResult r = run({"-Input", "*", "-Output", "page", "-R"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.find("already exists"), std::string::npos);
  EXPECT_EQ(reports(r.output), "Processed z.txt\n");
  EXPECT_EQ(read("page.html"),
            kImageHead + imageLine("jsFileZtxt", "data:text/html;base64,YWJj") + kImageFoot);
}

TEST_F(EmbeddingRun, NoMatchEndsWithZeroAndNoPage) {
  write("a.txt", "abc");
  RunResult r = run({"-Input", "*.png", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(reports(r.output), "No file matches the mask\n");
  EXPECT_FALSE(exists("page.html"));
}

TEST_F(EmbeddingRun, UnwritablePagesEndWithOneLineAndStatusOne) {
  write("a.png", "abc");
  fs::create_directory(path("dir.html"));
  for (const char* output : {"missing/page.html", "dir.html"}) {
    const RunResult r = run({"-Input", "*.png", "-Output", output});
    EXPECT_EQ(r.status, 1) << output;
    // The search starts before the final newline and so finds the one that ends the line before:
    // in "x\ny\n" it starts at index 2, finds index 1 and yields "y\n". With no earlier newline,
    // npos + 1 wraps to 0 and the whole output is taken.
    const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
    // The reason is the system's own words, which differ between systems.
    const std::string line = std::string("Unable to write ") + output + ": ";
    EXPECT_EQ(last.substr(0, line.size()), line) << r.output;
    // The extra 1 is the closing newline, so at least one character of reason must follow the
    // colon.
    EXPECT_GT(last.size(), line.size() + 1) << r.output;
  }
  EXPECT_TRUE(fs::is_directory(path("dir.html")));
  EXPECT_EQ(read("a.png"), "abc");
}

TEST_F(EmbeddingRun, NamesInSeveralScriptsFromTheCommandLineToThePage) {
  const std::string latin = "\xC3\xA9t\xC3\xA9 \xC3\x85ngstr\xC3\xB6m.png";  // été Ångström.png
  const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.png";  // Ελλάδα.png
  const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.png";  // 日本語.png
  const std::string emoji = "\xF0\x9F\x98\x80 smile.png";
  const std::string dot = "trailing dot.";
  for (const std::string* name : {&latin, &greek, &cjk, &emoji, &dot}) write(*name, "abc");
  const std::string page = "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8";  // ページ

  RunResult r = run({"-Input", "*", "-Output", page});
  EXPECT_EQ(r.status, 0) << r.output;
  // The order follows the first bytes of the names: t, then C3, CE, E6 and F0.
  EXPECT_EQ(reports(r.output), "Processed " + dot + "\nProcessed " + latin + "\nProcessed " + greek +
                                   "\nProcessed " + cjk + "\nProcessed " + emoji + "\n");
  const std::string line = "data:image/png;base64,YWJj";
  // Only ASCII letters and digits reach a variable name. The Greek and Japanese names both shrink
  // to jsFilePng, and the duplicate stays as it is.
  EXPECT_EQ(read(page + ".html"), kImageHead + imageLine("jsFileTrailingdot", "data:text/html;base64,YWJj") +
                                      imageLine("jsFileTngstrmpng", line) + imageLine("jsFilePng", line) +
                                      imageLine("jsFilePng", line) + imageLine("jsFileSmilepng", line) + kImageFoot);

  // A mask and an output in those scripts: only the names they match, the
  // page's own name asked about as typed.
  r = run({"-Input", "\xE6\x97\xA5", "-Output", page}, "n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\"" + page + ".html\" already exists, replace? [Yes/No/Always]\nAborded\n"),
            std::string::npos)
      << r.output;
  // The mask is the first character of the Japanese name, enough because a mask need only fit the
  // start.
  r = run({"-Input", "\xE6\x97\xA5", "-Output", page, "-R"});
  EXPECT_EQ(reports(r.output), "Processed " + cjk + "\n");
  EXPECT_EQ(read(page + ".html"), kImageHead + imageLine("jsFilePng", line) + kImageFoot);
}

TEST_F(EmbeddingRun, TenThousandFilesInOneRun) {
  // The contents run from "0" to "9999", so no file is empty and none is refused for that.
  for (int i = 0; i < 10000; ++i) write("f" + std::to_string(i) + ".txt", std::to_string(i));
  const RunResult r = run({"-Input", "f*", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  const std::string page = read("page.html");
  std::size_t lines = 0;
  // Counts image tags, stepping one past each hit so that the same tag is not found again.
  for (std::size_t at = page.find("<img"); at != std::string::npos; at = page.find("<img", at + 1)) ++lines;
  EXPECT_EQ(lines, 10000u);
  EXPECT_EQ(r.output.find("Unable"), std::string::npos);
}

}  // namespace
}  // namespace quorrin::testing
