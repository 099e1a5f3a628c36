// Choosing the files beyond one mask, by whole runs of the built binary:
// include and exclude patterns, the folders walked, lists of names and the
// longest URI a page takes; each page held to the pages of its folders' own
// runs, file by file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/workspace.h"
#include "support/case_name.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Lines = std::vector<std::pair<std::string, std::string>>;

// The (variable, URI) of each line of an image page, in page order.
Lines imageLines(const std::string& page) {
  // Each match of the lead marks one image line; the alt text and the src value are then cut out
  // between their quotes. The page must be well formed: the closing quotes and a src after each
  // alt are taken for granted, not checked.
  Lines lines;
  const std::string lead = "    <img alt=\"";
  for (std::size_t at = page.find(lead); at != std::string::npos; at = page.find(lead, at + 1)) {
    const std::size_t alt = at + lead.size();
    const std::size_t altEnd = page.find('"', alt);
    // The 5 steps over src=" itself, so the pair holds the bare URI. Searching from the end of the
    // alt text keeps the match within or after this image, not in an earlier one.
    const std::size_t src = page.find("src=\"", altEnd) + 5;
    lines.emplace_back(page.substr(alt, altEnd - alt), page.substr(src, page.find('"', src) - src));
  }
  return lines;
}

// The page's variable for a name: its letters and digits, lower case, the
// first of them upper case.
std::string variableOf(const std::string& name) {
  // Folders count as well: "sub/c d.png" gives jsFileSubcdpng, with the slash, space and dot
  // dropped. No number is added for a clash, so callers compare only names that do not collide.
  std::string variable = "jsFile";
  for (const char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) variable.push_back(static_cast<char>(std::tolower(c)));
  // Index 6 is the first character after "jsFile"; a name without a letter or digit leaves nothing
  // there to raise. A digit in that place stays as it is.
  if (variable.size() > 6) variable[6] = static_cast<char>(std::toupper(variable[6]));
  return variable;
}

// Staging shared by the cases below. Each test fills its own workspace with files, runs the binary
// there, and compares the console lines and the page or report it left behind.
class ChoosingRun : public Workspace {
 protected:
  void folder(const std::string& name) const { fs::create_directories(path(name)); }
  void files(std::initializer_list<std::pair<const char*, const char*>> contents) const {
    for (const auto& [name, bytes] : contents) {
      // The parent folders come first, so a name such as "sub/deep/g" can be written without a
      // separate call to folder().
      fs::create_directories(path(name).parent_path());
      write(name, bytes);
    }
  }
  // The console lines after the parser's, joined.
  static std::string after(const RunResult& r) { return reports(r.output); }
};

// Compares one recursive run with separate plain runs, one inside each folder: the walk may change
// a file's variable, but its URI must stay the same byte for byte.
TEST_F(ChoosingRun, AWalkGivesEachFileTheUriOfItsOwnFoldersRunInPathOrder) {
  files({{"top.png", "top"},
         {"b.png", "bee"},
         {"sub/pic.png", "picture"},
         {"sub/deep/g", "no dot, a piece of an image extension"},
         {"v1.2/png", "a name without a dot in a folder with one"},
         {"a-b/z.txt", "z"},
         {"Sub2/pic.PNG", "other"}});
  // Folders without files must leave no trace, neither a console line nor an image.
  folder("empty/deeper");
  RunResult r = run({"-Input", "*", "-Output", "page", "--recursive"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(":: OPTIONS\n   Files of the subfolders too\n"), std::string::npos) << r.output;
  // By the whole path, ignoring case: "-" and "." before "/".
  EXPECT_EQ(after(r), "Processed a-b/z.txt\nProcessed b.png\nProcessed sub/deep/g\nProcessed sub/pic.png\n"
                      "Processed Sub2/pic.PNG\nProcessed top.png\nProcessed v1.2/png\n");
  const Lines walked = imageLines(read("page.html"));
  // The same order as the console lines above, split into folder and name, so that index i means
  // the same file here and in the walked page.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a-b", "z.txt"}, {"", "b.png"}, {"sub/deep", "g"}, {"sub", "pic.png"}, {"Sub2", "pic.PNG"}, {"", "top.png"},
      {"v1.2", "png"}};
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(walked.size(), expected.size());

  // Each folder's own run, its page written outside the tree.
  ScopedTempDir elsewhere;
  std::map<std::string, Lines> ownRuns;
  for (const auto& [dir, name] : expected) {
    // The top folder appears twice, for b.png and top.png, but one run covers both; the seven
    // files need six runs.
    if (ownRuns.count(dir) != 0) continue;
    RunOptions options;
    options.directory = directory() + (dir.empty() ? "" : "/" + dir);
    const std::string page = elsewhere.pathOf(caseWord(dir) + "page.html");
    const RunResult own = runQuorrin({"-Input", "*", "-Output", page}, options);
    ASSERT_EQ(own.status, 0) << own.output;
    ownRuns[dir] = imageLines(readFileBytes(page));
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [dir, name] = expected[i];
    const std::string path = dir.empty() ? name : dir + "/" + name;
    SCOPED_TRACE(path);
    EXPECT_EQ(walked[i].first, variableOf(path));  // from the whole path
    // Found by variable and not by position, so further lines in the folder's own page do not
    // disturb the match. It stays empty when the file is not there, and the comparison then fails.
    std::string ownUri;
    for (const auto& [ownVariable, uri] : ownRuns[dir])
      if (ownVariable == variableOf(name)) ownUri = uri;
    EXPECT_EQ(walked[i].second, ownUri);  // the same URI, MIME type and all
  }
  // rfind with position 0 tests only the start of the string. The type comes from the file's own
  // name: "g" gives image/g, and for "v1.2/png" the dot in the folder must not be taken for the
  // start of an extension.
  EXPECT_EQ(walked[2].second.rfind("data:image/g;base64,", 0), 0u);
  EXPECT_EQ(walked[6].second.rfind("data:image/png;base64,", 0), 0u);

  // -Input keeps its own rule on each file's own name, under the walk too.
  r = run({"-Input", "*.png", "-Output", "page", "--recursive", "-Replace"});
  // pic.PNG is taken by "*.png", so the mask ignores case.
  EXPECT_EQ(after(r), "Processed b.png\nProcessed sub/pic.png\nProcessed Sub2/pic.PNG\nProcessed top.png\n");
  // "p" takes names that begin with it: top.png only contains one and stays out. page.html begins
  // with it too, but it is the page this run writes.
  r = run({"-Input", "p", "-Output", "page", "--recursive", "-Replace"});
  EXPECT_EQ(after(r), "Processed sub/pic.png\nProcessed Sub2/pic.PNG\nProcessed v1.2/png\n");
}

TEST_F(ChoosingRun, VariablesComeFromTheWholePathAndStayUnique) {
  // All three paths reduce to "abpng" once slashes and dots are dropped and case is ignored, which
  // forces a clash between the files the walk takes.
  files({{"ab.png", "1"}, {"a/b.png", "2"}, {"A/B/.png", "3"}});
  const RunResult r = run({"-Input", "*", "-Output", "page", "--recursive", "-JavaScript"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string page = read("page.html");
  // Mg== is the content "2", so the plain variable belongs to "a/b.png"; MQ== is "1", so "ab.png"
  // gets the number.
  const std::size_t first = page.find("var jsFileAbpng = \"data:image/png;base64,Mg==\"");
  const std::size_t second = page.find("var jsFileAbpng2 = \"data:image/png;base64,MQ==\"");
  EXPECT_NE(first, std::string::npos) << page;
  EXPECT_NE(second, std::string::npos) << page;
  EXPECT_LT(first, second);  // "a/b.png" comes before "ab.png"
  EXPECT_EQ(page.find("jsFileAbpng3"), std::string::npos);  // a dot file is no file of the walk
}

TEST_F(ChoosingRun, IncludeAndExcludePatternsChooseBesideTheMask) {
  // a.b.png tells the two kinds of matching apart: the mask "*.png" misses it because of its first
  // dot, while the include pattern of the same spelling takes it.
  files({{"a.png", "a"}, {"a.b.png", "ab"}, {"c.gif", "c"}, {"notes.txt", "n"}, {"sub/d.gif", "d"}});
  // A file is chosen when the mask or an include pattern takes it, and an exclude pattern then
  // removes it whichever of them did. Without a mask, the includes alone choose.
  const struct {
    std::vector<std::string> words;
    std::string reports;
  } cases[] = {
      {{"-Input", "*.png"}, "Processed a.png\n"},  // the mask as always: no backtracking
      {{"--include=*.png"}, "Processed a.b.png\nProcessed a.png\n"},  // no mask needed
      {{"-Input", "*.png", "--include=*.gif"}, "Processed a.png\nProcessed c.gif\n"},
      {{"--include=*", "--exclude=*.gif", "--exclude=n*"}, "Processed a.b.png\nProcessed a.png\n"},
      {{"--include=[a-b]*", "--exclude=?.png"}, "Processed a.b.png\n"},
      {{"--include=*.GIF", "--recursive"}, "Processed c.gif\nProcessed sub/d.gif\n"},
      {{"--include=*.gif", "--exclude=sub/", "--recursive"}, "Processed c.gif\n"},
      {{"--include=sub/*", "--recursive"}, "Processed sub/d.gif\n"},
      {{"--include=*.svg"}, "No file matches the mask\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    // The cases share one workspace, so page.html is there from the second case on; -Replace keeps
    // the run from asking about it.
    words.insert(words.end(), {"-Output", "page", "-Replace"});
    const RunResult r = run(words);
    // Choosing no file at all still ends with status 0, as the *.svg case shows.
    EXPECT_EQ(r.status, 0) << caseName(words) << "\n" << r.output;
    EXPECT_EQ(after(r), c.reports) << caseName(words);
  }
  const RunResult echoed = run({"--include=*.png", "--exclude=a.b*", "-Output", "page", "-Replace"});
  EXPECT_NE(echoed.output.find(":: OPTIONS\n   Include *.png\n   Exclude a.b*\n   Always overwrite existing files\n"),
            std::string::npos)
      << echoed.output;
}

TEST_F(ChoosingRun, AListOfNamesIsTakenInItsOrderAsWrittenOnce) {
  files({{"a.png", "abc"}, {"b.gif", "b"}, {"sub/c d.png", "cd"}, {"empty.png", ""}});
  // Nine lines that come to six names: the blank one is skipped, "./sub//c d.png" is the first
  // name again, and b.gif is repeated. The first line ends in CR LF and the last has no line end.
  write("list.txt", "sub/c d.png\r\nb.gif\n\n./sub//c d.png\nmissing.png\nsub\na.png\nempty.png\nb.gif");
  RunResult r = run({"--files-from=list.txt", "-Output", "page", "--report=run.json"});
  // Three of the names fail, yet the status is 0; only --strict, further down, turns failures into
  // status 1.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("   Files named in list.txt\n"), std::string::npos) << r.output;
  EXPECT_EQ(after(r), "Processed sub/c d.png\nProcessed b.gif\nUnable to process missing.png\n"
                      "Unable to process sub\nProcessed a.png\nUnable to process empty.png\n");
  EXPECT_EQ(read("page.html"), kImageHead + imageLine("jsFileSubcdpng", "data:image/png;base64,Y2Q=") +
                                   imageLine("jsFileBgif", "data:image/gif;base64,Yg==") +
                                   imageLine("jsFileApng", "data:image/png;base64,YWJj") + kImageFoot);
  const Json report = Json::parse(read("run.json"));
  EXPECT_EQ(report["options"]["filesFrom"], "list.txt");
  const Json& listed = report["files"];
  // The report keeps failed files in list order too, so 2 is missing.png, 3 is the folder and 5 is
  // empty.png. The size is asserted because these indexes are used next.
  ASSERT_EQ(listed.size(), 6u);
  // A missing file and a folder in the system's words, or the program's.
  EXPECT_FALSE(listed[2]["reason"].get<std::string>().empty());
  EXPECT_FALSE(listed[3]["reason"].get<std::string>().empty());
  EXPECT_EQ(listed[5]["reason"], "Empty file");

  // The mask and the patterns still filter it; --strict counts its failures.
  r = run({"--files-from=list.txt", "-Input", "*.png", "--exclude=sub/", "-Output", "page", "-Replace", "--strict"});
  EXPECT_EQ(r.status, 1);
  // The mask drops b.gif and the folder "sub", and the exclude pattern drops "sub/c d.png". Names
  // are filtered without regard to whether the file exists, so missing.png is still reported.
  EXPECT_EQ(after(r), "Unable to process missing.png\nProcessed a.png\nUnable to process empty.png\n");

  // A list that cannot be read ends the run.
  r = run({"--files-from=absent.txt", "-Output", "page", "-Replace"});
  EXPECT_EQ(r.status, 1);
  // Only the start is compared, as the reason after the colon is the system's wording.
  EXPECT_EQ(after(r).rfind("Unable to read absent.txt: ", 0), 0u) << r.output;
  // An empty list chooses nothing.
  write("none.txt", "");
  r = run({"--files-from=none.txt", "-Output", "page", "-Replace"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(after(r), "No file matches the mask\n");
}

TEST_F(ChoosingRun, AListOnStandardInputIsReadWhole) {
  files({{"a.png", "abc"}, {"b.png", "def"}});
  // The names are given against the alphabet, so a sorted result would fail the check below.
  const RunResult r = run({"--files-from=-", "-Output", "page"}, std::string("b.png\na.png\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("   Files named on standard input\n"), std::string::npos);
  EXPECT_EQ(after(r), "Processed b.png\nProcessed a.png\n");
}

TEST_F(ChoosingRun, TheLongestUriIsTakenAndOneBytePastIsRefused) {
  write("a.png", "abc");  // data:image/png;base64,YWJj: 26 bytes
  write("b.jpeg", "abc");  // data:image/jpeg;base64,YWJj: 27
  // The prefix "data:image/png;base64," takes 22 bytes and the jpeg one 23; three bytes of content
  // add 4. Limits 25, 26 and 27 thus refuse both, take one, and take both. K and m multiply by
  // 1024 and 1024 * 1024.
  const struct {
    const char* limit;
    const char* echo;
    const char* reports;
    int strictStatus;
  } cases[] = {
      {"26", "URIs of at most 26 bytes", "Processed a.png\nUnable to process b.jpeg\n", 1},
      {"27", "URIs of at most 27 bytes", "Processed a.png\nProcessed b.jpeg\n", 0},
      {"25", "URIs of at most 25 bytes", "Unable to process a.png\nUnable to process b.jpeg\n", 1},
      {"1K", "URIs of at most 1024 bytes", "Processed a.png\nProcessed b.jpeg\n", 0},
      {"2m", "URIs of at most 2097152 bytes", "Processed a.png\nProcessed b.jpeg\n", 0},
      {"browser", "URIs of at most 536870912 bytes", "Processed a.png\nProcessed b.jpeg\n", 0},
  };
  for (const auto& c : cases) {
    const std::string option = std::string("--max-uri=") + c.limit;
    // Two include patterns instead of "*" keep the page and run.json of earlier rounds from being
    // chosen as input.
    RunResult r = run({"--include=*.png", "--include=*.jpeg", "-Output", "page", "-Replace", option, "--report=run.json"});
    EXPECT_EQ(r.status, 0) << option << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("   ") + c.echo + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(after(r), c.reports) << option;
    const Json report = Json::parse(read("run.json"));
    for (const Json& file : report["files"]) {
      if (file["status"] == "failed") {
        EXPECT_EQ(file["reason"], "URI longer than the limit") << option;
      }
    }
    r = run({"--include=*.png", "--include=*.jpeg", "-Output", "page", "-Replace", option, "--strict"});
    EXPECT_EQ(r.status, c.strictStatus) << option;
  }
  // 17179869184G is 2^34 times 2^30, exactly 2^64, one past the largest 64-bit value, so the
  // product must be checked and not just the digits. BROWSER is refused because the word, unlike
  // the size letters, must be in lower case.
  for (const char* bad : {"--max-uri=0", "--max-uri=12X", "--max-uri=K", "--max-uri=", "--max-uri", "--max-uri=1KB",
                          "--max-uri=-5", "--max-uri=BROWSER", "--max-uri=99999999999999999999",
                          "--max-uri=17179869184G"}) {
    const RunResult r = run({"-Input", "*", "-Output", "page", "-Replace", bad});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.output.find(std::string("   Argument unknown: \"") + bad + "\"\n"), std::string::npos) << r.output;
  }
}

TEST_F(ChoosingRun, OptionsThatLeanOnAnotherStandOnlyWithIt) {
  write("a.png", "abc");
  write("list.txt", "a.png\n");
  const struct {
    std::vector<std::string> words;
    // The text the console output must end with.
    const char* last;
  } cases[] = {
      {{"--null", "-Input", "*", "-Output", "page"}, "   Argument unknown: \"--null\"\n"},
      {{"--files-from=list.txt", "--recursive", "-Output", "page"}, "   Argument unknown: \"--recursive\"\n"},
      {{"-Output", "page", "--exclude=*.gif"}, "No input file or mask specified\n"},
      {{"-Output", "page", "--recursive"}, "No input file or mask specified\n"},
      {{"--include=*", "--recursive"}, "Output file not specified\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = run(c.words);
    EXPECT_EQ(r.status, 1) << caseName(c.words);
    // Guards the substr below: with output shorter than the expected text, the unsigned
    // subtraction would wrap round.
    ASSERT_GE(r.output.size(), std::string(c.last).size());
    EXPECT_EQ(r.output.substr(r.output.size() - std::string(c.last).size()), c.last) << r.output;
    EXPECT_FALSE(exists("page.html"));
  }
  const RunResult nul = run({"--null", "--files-from=list.txt", "-Output", "page"});
  EXPECT_EQ(nul.status, 0);
  // The list has no NUL, so its line end becomes part of the single name and is shown as "?". No
  // such file exists, hence the failure.
  EXPECT_EQ(after(nul), "Unable to process a.png?\n");  // one name, its line end and all
}

TEST_F(ChoosingRun, AWalkLeavesOutThePageAndTheReportWhereverTheyLie) {
  files({{"a.png", "abc"}, {"out/page.html", "an old page"}, {"out/run.json", "an old report"},
         {"out/b.png", "def"}});
  // Both output files lie inside the walked folder and exist beforehand, so they would be embedded
  // if the walk did not recognise them by where they are.
  RunResult r = run({"-Input", "*", "-Output", "out/page", "-Replace", "--recursive", "--report=out/run.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(after(r), "Processed a.png\nProcessed out/b.png\n");
  const Json report = Json::parse(read("out/run.json"));
  EXPECT_EQ(report["options"]["recursive"], true);
  EXPECT_EQ(report["unlistedFolders"], Json::array());
  ASSERT_EQ(report["files"].size(), 2u);
  EXPECT_EQ(report["files"][1]["name"], "out/b.png");
  EXPECT_EQ(report["files"][1]["variable"], "jsFileOutbpng");

  // Again with the page and the report of that run in place.
  r = run({"-Input", "*", "-Output", "out/page", "-Replace", "--recursive", "--report=out/run.json"});
  EXPECT_EQ(after(r), "Processed a.png\nProcessed out/b.png\n");
  // Without the walk, a report of an earlier run is a file like any other, as it always was.
  r = run({"-Input", "*", "-Output", "page", "--report=out/run.json", "--include=out/*"});
  // The include pattern names out/, but without --recursive that folder is not entered, so only
  // the top folder's file is taken.
  EXPECT_EQ(after(r), "Processed a.png\n");
}

TEST_F(ChoosingRun, HelpTellsEachChoosingOption) {
  const RunResult r = run({"--help"});
  ASSERT_EQ(r.status, 0);
  // The line break and two spaces before, and the space after, make sure the option starts its own
  // help line and is not merely mentioned in another's text.
  for (const char* option :
       {"--include=PATTERN", "--exclude=PATTERN", "--recursive", "--files-from=FILE", "--null", "--max-uri=SIZE"})
    EXPECT_NE(r.output.find(std::string("\n  ") + option + " "), std::string::npos) << option;
}

TEST_F(ChoosingRun, AReportWithoutTheChoosingOptionsIsAsItWas) {
  write("a.png", "abc");
  RunResult r = run({"-Input", "*", "-Output", "page", "--report=run.json"});
  ASSERT_EQ(r.status, 0);
  Json report = Json::parse(read("run.json"));
  for (const char* key : {"include", "exclude", "recursive", "filesFrom", "null", "maxUri"})
    EXPECT_FALSE(report["options"].contains(key)) << key;
  EXPECT_FALSE(report.contains("unlistedFolders"));
  // "x" matches no file here; it is given so that the report has to hold two include patterns in
  // the order written.
  r = run({"--include=*.png", "--include=x", "--exclude=*.gif", "--max-uri=1K", "-Output", "page", "-Replace",
           "--report=run.json"});
  report = Json::parse(read("run.json"));
  EXPECT_EQ(report["options"]["include"], (Json{"*.png", "x"}));
  // Braces make a JSON array even of one string, so a single pattern must still be reported as a
  // list.
  EXPECT_EQ(report["options"]["exclude"], (Json{"*.gif"}));
  // The report holds the size worked out in bytes, as a number, not the "1K" that was typed.
  EXPECT_EQ(report["options"]["maxUri"], 1024);
  EXPECT_FALSE(report["options"].contains("recursive"));
}

}  // namespace
}  // namespace quorrin::testing
