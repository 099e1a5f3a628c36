// Whole runs of the built binary on what only POSIX has: FIFOs, symbolic
// links, dot names, names that are no UTF-8, /dev/full and resource limits.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/child_process_posix.h"
#include "e2e/workspace.h"
#include "support/page_check.h"
#include "support/reference_encoders.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;

using EmbeddingRunPosix = Workspace;

TEST_F(EmbeddingRunPosix, OnlyOrdinaryFilesAreEmbedded) {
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


TEST_F(EmbeddingRunPosix, OddNamesAreEmbeddedWithCleanVariableNames) {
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


// Names a terminal would act on: in the console text every such character is
// one "?" (this output is a pipe, where they used to pass raw); the page, which
// holds only a name's letters and digits, is what it always was.
TEST_F(EmbeddingRunPosix, HostileNamesShowAsMarksAndLeaveThePageAlone) {
  struct Hostile {
    std::string name;
    std::string shown;
    std::string variable;
  };
  const std::vector<Hostile> names{
      {"a\x1b[2J\x1b]0;pwned\x07.png", "a?[2J?]0;pwned?.png", "jsFileA2j0pwnedpng"},
      {"b\nUnable to write page.html: No space left on device", "b?Unable to write page.html: No space left on device",
       "jsFileBunabletowritepagehtmlnospaceleftondevice"},
      {"c\r\t\x7f.png", "c???.png", "jsFileCpng"},
      {"d\x9b" "31m.png", "d?31m.png", "jsFileD31mpng"},
      {"e\xC2\x9B" "31m.png", "e?31m.png", "jsFileE31mpng"},
      {"f\xE2\x80\xAEgnp.exe", "f?gnp.exe", "jsFileFgnpexe"},
      {"g\xE2\x81\xA6x\xE2\x81\xA9.png", "g?x?.png", "jsFileGxpng"},
      {"h\x1b\n\r\t\x7f\x9b\xC2\x85\xE2\x80\xAA\xE2\x81\xA8.png", "h?????????.png", "jsFileHpng"},
  };
  std::string page = kImageHead;
  std::string lines;
  for (const Hostile& h : names) {
    write(h.name, "z");
    lines += "Processed " + h.shown + "\n";
    const bool png = h.name.size() > 4 && h.name.compare(h.name.size() - 4, 4, ".png") == 0;
    page += imageLine(h.variable, png ? "data:image/png;base64,eg==" : "data:text/html;base64,eg==");
  }
  page += kImageFoot;
  RunResult r = run({"-Input", "*", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(reports(r.output), lines);
  EXPECT_EQ(read("page.html"), page);

  // The page's own name: in the question and in the line of a page that
  // cannot be written.
  const std::string output = "p\x1b[31m\n\xE2\x80\xAE.html";
  write(output, "old");
  r = run({"-Input", "a", "-Output", output}, "n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\"p?[31m??.html\" already exists, replace? [Yes/No/Always]\nAborded\n"), std::string::npos)
      << r.output;
  r = run({"-Input", "a", "-Output", "no\x1b[31m/page"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Unable to write no?[31m/page.html: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
}

TEST_F(EmbeddingRunPosix, HiddenOutputIsAskedAboutAndKeptOnNo) {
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


// Each URI goes to the page piece by piece, so an input far larger than the
// memory left is embedded all the same: into a page on disk, and through a
// device, where a line is held back only up to a bound.
TEST_F(EmbeddingRunPosix, TooLargeAndUnallocatableFilesAreSkipped) {
  if (binaryIsSanitized()) GTEST_SKIP() << "a sanitizer's shadow memory cannot live inside an address-space limit";
  if (binaryIsEmulated()) GTEST_SKIP() << "the emulator does not apply address-space limits";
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
  EXPECT_EQ(reports(r.output), "Processed a.txt\nUnable to process big.bin\nProcessed mid.bin\nProcessed z.txt\n");
}


TEST_F(EmbeddingRunPosix, UnwritablePagesSayWhyInTheSystemsWords) {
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

// A directory that cannot be listed ends the run as a failure, with the
// system's reason; one that lists but holds nothing that matches does not.
TEST_F(EmbeddingRunPosix, AnUnlistableDirectoryFailsWithTheSystemsReason) {
  write("a.png", "abc");
  RunResult r = run({"-Input", "*.gif", "-Output", "page"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(reports(r.output), "No file matches the mask\n");

  // Searchable but not readable: names can be looked up, not listed. Root
  // is not bound by that, so it runs the program as nobody.
  RunOptions options;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(directory().c_str(), 65534, 65534), 0);
    options.through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  ASSERT_EQ(::chmod(directory().c_str(), 0311), 0);
  r = run({"-Input", "*", "-Output", "page"}, std::nullopt, options);
  ::chmod(directory().c_str(), 0755);
  if (root) {
    ASSERT_EQ(::chown(directory().c_str(), 0, 0), 0);
  }
  if (r.output.find(":: Parsing command line parameters") == std::string::npos) {
    GTEST_SKIP() << "the program cannot be run as another user here: " << r.output;
  }
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(reports(r.output), "Unable to list the current directory: Permission denied\n");
  EXPECT_FALSE(fs::exists(path("page.html")));
}

// A page name that is a dangling link gets the page where the link points,
// and the link stays; so does a link to an existing page, whose old page the
// new one replaces.
TEST_F(EmbeddingRunPosix, ADanglingLinkGetsThePageWhereItPoints) {
  write("a.png", "abc");
  fs::create_directory(path("out"));
  fs::create_symlink("out/real.html", path("page.html"));
  RunResult r = run({"-Input", "*.png", "-Output", "page"});
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string page = kImageHead + imageLine("jsFileApng", "data:image/png;base64,YWJj") + kImageFoot;
  EXPECT_EQ(read("out/real.html"), page);
  EXPECT_TRUE(fs::is_symlink(path("page.html")));
  EXPECT_EQ(fs::read_symlink(path("page.html")), "out/real.html");

  write("out/real.html", "old");
  r = run({"-Input", "*.png", "-Output", "page", "-Replace"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::is_symlink(path("page.html")));
  EXPECT_EQ(read("out/real.html"), page);
}

// Interrupted while the page is written, the run leaves nothing where the
// dangling link points: the page there is whole or absent.
TEST_F(EmbeddingRunPosix, AnInterruptedPageThroughADanglingLinkLeavesNothingCut) {
  if (binaryUnderAddressSanitizer()) GTEST_SKIP() << "whole-process signal cases do not run under AddressSanitizer";
  for (int i = 0; i < 4; ++i) write("part" + std::to_string(i) + ".bin", noise(static_cast<std::uint64_t>(i) + 7, 24 << 20));
  fs::create_directory(path("out"));
  fs::create_symlink("out/real.html", path("page.html"));
  QuorrinChild child;
  ASSERT_TRUE(child.start({"-Input", "*.bin", "-Output", "page", "-Hex"}, directory(), StreamMode::AtEnd));
  const bool midway = child.waitForOutput("Processed part0.bin", std::chrono::seconds(60));
  child.signal(SIGINT);
  const int status = child.wait(std::chrono::seconds(60));
  if (!midway || status == 0) GTEST_SKIP() << "the run ended before it could be interrupted midway";
  EXPECT_EQ(status, 128 + SIGINT) << child.output();
  EXPECT_FALSE(fs::exists(path("out/real.html")));
  EXPECT_TRUE(fs::is_empty(path("out")));
  EXPECT_TRUE(fs::is_symlink(path("page.html")));
}

}  // namespace
}  // namespace quorrin::testing
