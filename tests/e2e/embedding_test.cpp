// Whole runs of the built binary in real temporary directories: which files a
// mask selects, the pages byte for byte, the overwrite prompt answered from a
// pipe, and the failures that must not lose or fake anything.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/reference_encoders.h"
#include "support/run_binary.h"
#include "support/run_directory.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;

const std::string kImageHead = "<html>\r\n  <head>\r\n  </head>\r\n  <body>\r\n";
const std::string kImageFoot = "  </body>\r\n</html>\r\n";
const std::string kScriptHead =
    "<html>\r\n  <head>\r\n    <script type=\"text/javascript\">\r\n      <!--\r\n";
const std::string kScriptFoot =
    "      //-->\r\n    </script>\r\n  </head>\r\n  <body>\r\n"
    "    <noscript>Your browser does not support JavaScript!</noscript>\r\n  </body>\r\n"
    "</html>\r\n";

std::string imageLine(const std::string& name, const std::string& uri) {
  return "    <img alt=\"" + name + "\" src=\"" + uri + "\" />\r\n";
}

// Runs the binary in the case's own directory.
class Workspace : public RunDirectory {
 protected:
  RunResult run(const std::vector<std::string>& words, std::optional<std::string> input = std::nullopt,
                RunOptions options = {}) const {
    options.directory = dir_.string();
    options.input = std::move(input);
    return runQuorrin(words, options);
  }

  // The console lines after the parser's header and echoes.
  static std::string reports(const std::string& output) {
    const std::string header = ":: Parsing command line parameters\n";
    std::string rest = output.substr(output.find(header) + header.size());
    const std::string options = ":: OPTIONS\n";
    if (rest.rfind(options, 0) == 0) {
      rest.erase(0, options.size());
      while (rest.rfind("   ", 0) == 0) rest.erase(0, rest.find('\n') + 1);
    }
    return rest;
  }
};

using EmbeddingRun = Workspace;

TEST_F(EmbeddingRun, WorkedExamplesByteForByte) {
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
  const std::vector<std::size_t> sizes{128, 126, 264, 262};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    fs::remove(path("page.html"));
    write("My Photo.PNG", "abc");
    std::vector<std::string> words = cases[i].extra;
    words.insert(words.end(), {"-Input", "*.png", "-Output", "page"});
    const RunResult r = run(words);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(reports(r.output), "Processed My Photo.PNG\n");
    EXPECT_EQ(read("page.html"), cases[i].page);
    EXPECT_EQ(read("page.html").size(), sizes[i]);
  }
}

TEST_F(EmbeddingRun, PageOfFailedFilesHoldsHeadAndFoot) {
  write("empty.png", "");
  RunResult r = run({"-Input", "*", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(reports(r.output), "Unable to process empty.png\n");
  EXPECT_EQ(read("page.html"), kImageHead + kImageFoot);
  EXPECT_EQ(read("page.html").size(), 59u);

  r = run({"-Input", "*.png", "-Output", "page", "-JavaScript", "-Replace"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read("page.html").size(), 204u);
}

TEST_F(EmbeddingRun, MaskSelectsByTheMatcherRulesInNameOrder) {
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
    const RunResult r = run({"-Input", c.mask, "-Output", "out/page"});
    std::string expected;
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
      EXPECT_EQ(reports(r.output), "Unable to write out/page.html: No such file or directory\n") << c.mask;
      EXPECT_EQ(r.status, 1);
      fs::create_directory(path("out"));
      const RunResult written = run({"-Input", c.mask, "-Output", "out/page"});
      EXPECT_EQ(reports(written.output), expected) << c.mask;
      fs::remove_all(path("out"));
    }
  }
}

TEST_F(EmbeddingRun, OnlyOrdinaryFilesAreEmbedded) {
  write("plain.png", "p");
  write("locked.png", "l");
  ::chmod(path("locked.png").c_str(), 0444);
  write(".hidden.png", "h");
  ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0644), 0);
  fs::create_directory(path("folder.png"));
  fs::create_symlink("missing-target", path("broken.png"));
  fs::create_symlink("plain.png", path("link.png"));

  const RunResult r = run({"-Input", "*.png", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(reports(r.output), "Processed link.png\nProcessed plain.png\n");
  EXPECT_EQ(read("page.html"), kImageHead + imageLine("jsFileLinkpng", "data:image/png;base64,cA==") +
                                   imageLine("jsFilePlainpng", "data:image/png;base64,cA==") + kImageFoot);
}

TEST_F(EmbeddingRun, OddNamesAreEmbeddedWithCleanVariableNames) {
  const std::vector<std::pair<std::string, std::string>> names{
      {"a b \"q\" <x> & 'y'.gif", "jsFileAbqxygif"},
      {"\xC4pfel\xFF.png", "jsFilePfelpng"},
      {"_-_", "jsFile"},
      {"2020-01.jpg", "jsFile202001jpg"},
  };
  for (const auto& [name, variable] : names) write(name, "z");
  const RunResult r = run({"-Input", "*", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  const std::string page = read("page.html");
  for (const auto& [name, variable] : names) {
    EXPECT_NE(r.output.find("Processed " + name + "\n"), std::string::npos) << name;
    EXPECT_NE(page.find("alt=\"" + variable + "\""), std::string::npos) << variable;
  }
  // Nothing of a file name reaches the page but its letters and digits.
  EXPECT_EQ(page.find('&'), std::string::npos);
  EXPECT_EQ(page.find('\''), std::string::npos);
}

TEST_F(EmbeddingRun, PromptAnswersFromAPipe) {
  struct Case {
    std::optional<std::string> keys;
    int status;
    bool replaced;
  };
  const std::vector<Case> cases{
      {"y", 0, true}, {"Y", 0, true},  {"a", 0, true},  {"A\n", 0, true}, {"xq\ny", 0, true},
      {"n", 1, false}, {"N", 1, false}, {"", 1, false}, {std::nullopt, 1, false}, {"zzz", 1, false},
  };
  for (const Case& c : cases) {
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
      EXPECT_EQ(r.output.find("Processed"), std::string::npos);
    }
  }
}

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

TEST_F(EmbeddingRun, HiddenOutputIsAskedAboutAndKeptOnNo) {
  write(".page.html", "secret");
  write("a.png", "abc");
  RunResult r = run({"-Input", "*", "-Output", ".page"}, "n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\".page.html\" already exists"), std::string::npos);
  EXPECT_EQ(read(".page.html"), "secret");
  r = run({"-Input", "*", "-Output", ".page"}, "y");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read(".page.html").substr(0, 6), "<html>");
}

TEST_F(EmbeddingRun, UnwritablePagesEndWithOneLineAndStatusOne) {
  write("a.png", "abc");
  fs::create_directory(path("dir.html"));
  fs::create_symlink("/dev/full", path("full.html"));
  const std::pair<const char*, const char*> cases[] = {
      {"missing/page.html", "No such file or directory"},
      {"dir.html", "Is a directory"},
      {"full.html", "No space left on device"},
  };
  for (const auto& [output, why] : cases) {
    const RunResult r = run({"-Input", "*.png", "-Output", output});
    EXPECT_EQ(r.status, 1) << output;
    const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
    EXPECT_EQ(last, std::string("Unable to write ") + output + ": " + why + "\n") << r.output;
  }
  EXPECT_TRUE(fs::is_directory(path("dir.html")));
  EXPECT_EQ(read("a.png"), "abc");
}

// A page on disk takes each URI piece by piece, so an input far larger than
// the memory left is embedded all the same. A page written through a device
// gets its lines whole; there an input whose URI does not fit is skipped.
TEST_F(EmbeddingRun, TooLargeAndUnallocatableFilesAreSkipped) {
  if (const char* sanitized = std::getenv("QUORRIN_SANITIZED"); sanitized && std::string(sanitized) == "1")
    GTEST_SKIP() << "AddressSanitizer cannot run inside an address-space limit";
  write("a.txt", "abc");
  {
    std::ofstream big(path("big.bin"), std::ios::binary);
  }
  fs::resize_file(path("big.bin"), std::uintmax_t{1} << 32);  // sparse: costs no disk
  const std::string mid(80 << 20, 'm');
  write("mid.bin", mid);
  write("z.txt", "xyz");
  fs::create_symlink("/dev/null", path("device.html"));

  RunOptions limited;
  limited.addressSpaceLimit = 96L << 20;  // too small for the URI of 80 MiB
  RunResult r = run({"-Input", "*.*", "-Output", "page"}, std::nullopt, limited);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(reports(r.output), "Processed a.txt\nUnable to process big.bin\nProcessed mid.bin\nProcessed z.txt\n");
  EXPECT_TRUE(read("page.html") == kImageHead + imageLine("jsFileAtxt", "data:text/html;base64,YWJj") +
                                       imageLine("jsFileMidbin", "data:text/html;base64," + referenceBase64(mid)) +
                                       imageLine("jsFileZtxt", "data:text/html;base64,eHl6") + kImageFoot);
  ASSERT_TRUE(fs::remove(path("page.html")));

  r = run({"-Input", "*.*", "-Output", "device", "-Replace"}, std::nullopt, limited);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(reports(r.output),
            "Processed a.txt\nUnable to process big.bin\nUnable to process mid.bin\nProcessed z.txt\n");
}

TEST_F(EmbeddingRun, TenThousandFilesInOneRun) {
  for (int i = 0; i < 10000; ++i) write("f" + std::to_string(i) + ".txt", std::to_string(i));
  const RunResult r = run({"-Input", "f*", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  const std::string page = read("page.html");
  std::size_t lines = 0;
  for (std::size_t at = page.find("<img"); at != std::string::npos; at = page.find("<img", at + 1)) ++lines;
  EXPECT_EQ(lines, 10000u);
  EXPECT_EQ(r.output.find("Unable"), std::string::npos);
}

}  // namespace
}  // namespace quorrin::testing
