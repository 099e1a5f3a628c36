// Choosing files where only POSIX stages it cheaply: links, loops and dot
// folders in a walk, a folder that cannot be read (the program run as
// nobody, since root reads any folder), names with line ends in a NUL-ended
// list, a list on standard input with no terminal for the keys, and the file
// that standard output goes to inside the tree.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/workspace.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::string_literals;

class ChoosingRunPosix : public Workspace {
 protected:
  void files(std::initializer_list<std::pair<const char*, const char*>> contents) const {
    for (const auto& [name, bytes] : contents) {
      fs::create_directories(path(name).parent_path());
      write(name, bytes);
    }
  }
};

TEST_F(ChoosingRunPosix, AWalkTakesLinksToFilesButNeverGoesRound) {
  files({{"a.png", "a"}, {"sub/b.png", "b"}, {".git/c.png", "c"}, {"sub/.cache/d.png", "d"}, {"sub/.e.png", "e"}});
  fs::create_symlink("../a.png", path("sub/to-a.png"));
  fs::create_symlink("..", path("sub/up"));      // a loop
  fs::create_symlink("sub", path("again"));      // a second way into a folder
  fs::create_symlink("missing", path("gone.png"));
  ASSERT_EQ(::mkfifo(path("sub/fifo.png").c_str(), 0666), 0);
  write("sub/locked.png", "l");
  ASSERT_EQ(::chmod(path("sub/locked.png").c_str(), 0444), 0);
  const RunResult r = run({"-Input", "*", "-Output", "page", "--recursive"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(reports(r.output), "Processed a.png\nProcessed sub/b.png\nProcessed sub/to-a.png\n");
}

// Searchable but not readable, as in a listing of the current directory:
// root is not bound by that, so the program runs as nobody.
TEST_F(ChoosingRunPosix, AFolderThatCannotBeReadIsNamedAndTheRunGoesOn) {
  files({{"a.png", "a"}, {"locked/b.png", "b"}, {"open/c.png", "c"}});
  RunOptions options;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    for (const char* name : {"", "/locked", "/open"}) ASSERT_EQ(::chown((directory() + name).c_str(), 65534, 65534), 0);
    options.through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  ASSERT_EQ(::chmod(path("locked").c_str(), 0311), 0);
  const RunResult plain = run({"-Input", "*.png", "-Output", "page", "--recursive"}, std::nullopt, options);
  const RunResult strict =
      run({"-Input", "*.png", "-Output", "page", "-Replace", "--recursive", "--strict"}, std::nullopt, options);
  ::chmod(path("locked").c_str(), 0755);
  if (plain.output.find(":: Parsing command line parameters") == std::string::npos)
    GTEST_SKIP() << "the program cannot be run as another user here: " << plain.output;
  EXPECT_EQ(plain.status, 0) << plain.output;
  const std::string lines = "Unable to list locked: Permission denied\nProcessed a.png\nProcessed open/c.png\n";
  EXPECT_EQ(reports(plain.output), lines);
  EXPECT_EQ(strict.status, 1) << strict.output;
  EXPECT_EQ(reports(strict.output), lines);
}

TEST_F(ChoosingRunPosix, TheReportNamesTheFoldersLeftUnlisted) {
  files({{"a.png", "a"}, {"locked/b.png", "b"}});
  RunOptions options;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chmod(directory().c_str(), 0777), 0);
    for (const char* name : {"", "/locked"}) ASSERT_EQ(::chown((directory() + name).c_str(), 65534, 65534), 0);
    options.through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  ASSERT_EQ(::chmod(path("locked").c_str(), 0311), 0);
  const RunResult r = run({"-Input", "*", "-Output", "page", "--recursive", "--report=run.json"}, std::nullopt, options);
  ::chmod(path("locked").c_str(), 0755);
  if (r.output.find(":: Parsing command line parameters") == std::string::npos)
    GTEST_SKIP() << "the program cannot be run as another user here: " << r.output;
  ASSERT_EQ(r.status, 0) << r.output;
  const Json report = Json::parse(read("run.json"));
  EXPECT_EQ(report["unlistedFolders"], (Json{{{"name", "locked"}, {"reason", "Permission denied"}}}));
  EXPECT_EQ(report["files"].size(), 1u);
}

TEST_F(ChoosingRunPosix, NulEndedNamesMayHoldLineEndsAndAnyBytes) {
  write("two\nlines.png", "ab");
  write("plain.png", "cd");
  write("\xff\tx.gif", "ef");
  write("list", "two\nlines.png\0plain.png\0\xff\tx.gif\0two\nlines.png\0./plain.png\0"s);
  const RunResult r = run({"--files-from=list", "--null", "-Output", "page", "--report=run.json"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("   Files named in list\n   Names ended by NUL\n"), std::string::npos) << r.output;
  EXPECT_EQ(reports(r.output), "Processed two?lines.png\nProcessed plain.png\nProcessed \xff?x.gif\n");
  EXPECT_EQ(read("page.html"), kImageHead + imageLine("jsFileTwolinespng", "data:image/png;base64,YWI=") +
                                   imageLine("jsFilePlainpng", "data:image/png;base64,Y2Q=") +
                                   imageLine("jsFileXgif", "data:image/gif;base64,ZWY=") + kImageFoot);
  const Json report = Json::parse(read("run.json"));
  EXPECT_EQ(report["files"][0]["name"], "two\nlines.png");
  EXPECT_EQ(report["files"][2]["nameBase64"], "/wl4LmdpZg==");  // the exact bytes beside the readable ones
}

// With the list on standard input and no terminal to take keys from, the
// prompt's answer is No, whatever the list holds ("y" included).
TEST_F(ChoosingRunPosix, AListOnStandardInputLeavesThePromptNoKeyWithoutATerminal) {
  write("y", "yes");
  write("page.html", "old");
  RunOptions options;
  options.through = {"/usr/bin/setsid", "--wait"};
  RunResult r = run({"--files-from=-", "-Output", "page"}, std::string("y\n"), options);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("\"page.html\" already exists, replace? [Yes/No/Always]"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - 8), "Aborded\n") << r.output;
  EXPECT_EQ(read("page.html"), "old");
  r = run({"--files-from=-", "-Output", "page", "-Replace"}, std::string("y\n"), options);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(reports(r.output), "Processed y\n");
}

// The page on standard output, into a file of the tree, is not walked into
// itself; nor is the console's file without --stdout.
TEST_F(ChoosingRunPosix, TheFileStandardOutputGoesToIsLeftOutOfTheWalk) {
  write("a.png", "abc");
  fs::create_directories(path("out"));
  for (const bool pageThere : {true, false}) {
    SCOPED_TRACE(pageThere ? "the page on standard output" : "the console on standard output");
    RunOptions options;
    options.through = {"/bin/sh", "-c", "exec \"$@\" > out/captured.html", "sh"};
    std::vector<std::string> words{"-Input", "*", "--recursive", "-Replace"};
    if (pageThere) {
      words.push_back("--stdout");
    } else {
      words.insert(words.end(), {"-Output", "page"});
    }
    const RunResult r = run(words, std::nullopt, options);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("captured"), std::string::npos) << r.output;
    EXPECT_EQ(read(pageThere ? "out/captured.html" : "page.html"),
              kImageHead + imageLine("jsFileApng", "data:image/png;base64,YWJj") + kImageFoot);
  }
}

}  // namespace
}  // namespace quorrin::testing
