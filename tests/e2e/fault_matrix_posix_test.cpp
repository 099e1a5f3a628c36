// The fault matrix: whole runs of the built binary in real temporary
// directories while something goes wrong underneath: an input that changes
// between the listing and its encoding, an output that cannot be written, a
// standard stream that is closed or never sends. Each case checks the console
// lines, the exit status and that no file was lost or changed.
//
// Changes between the listing and the encoding are staged exactly with
// fanotify permission events: the program's open (or read) of a file waits
// until the test has made its change. That needs CAP_SYS_ADMIN; without it
// those cases are skipped.

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process_posix.h"
#include "support/page_texts.h"
#include "support/reference_encoders.h"
#include "support/run_binary.h"
#include "support/run_directory.h"

namespace quorrin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The line of a file named without an image extension, from its bytes.
std::string fileLine(const std::string& variable, const std::string& bytes) {
  return imageLine(variable, "data:text/html;base64," + referenceBase64(bytes));
}

// Acts on one file while another process opens or reads it: that process
// waits in the kernel until `action` has run. Events of this process itself
// are let through untouched, so the action may use the file freely.
class FileHook {
 public:
  enum class On { Open, Read };

  ~FileHook() { disarm(); }

  /// False when the system refuses permission events (no CAP_SYS_ADMIN).
  static bool available() {
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  /// Runs `action` at the `fireAt`-th event (the first by default), then
  /// answers it and every later one with a refusal when `deny`, else lets
  /// them through.
  bool arm(const fs::path& path, On on, std::function<void()> action, bool deny = false, int fireAt = 1) {
    fireAt_ = fireAt;
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd_ < 0) return false;
    const std::uint64_t mask = (on == On::Open ? FAN_OPEN_PERM : FAN_ACCESS_PERM) | FAN_ONDIR;
    if (::fanotify_mark(fd_, FAN_MARK_ADD, mask, AT_FDCWD, path.c_str()) != 0) return false;
    action_ = std::move(action);
    deny_ = deny;
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  /// Stops serving; events still pending are let through.
  void disarm() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool fired() const { return fired_; }

 private:
  void serve() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        bool refuse = false;
        if (event->pid != ::getpid()) {
          if (!fired_ && ++seen_ >= fireAt_) {
            fired_ = true;
            if (action_) action_();
          }
          refuse = deny_ && fired_;
        }
        const fanotify_response response{event->fd, static_cast<std::uint32_t>(refuse ? FAN_DENY : FAN_ALLOW)};
        (void)!::write(fd_, &response, sizeof response);
        if (event->fd >= 0) ::close(event->fd);
      }
    }
  }

  int fd_ = -1;
  std::function<void()> action_;
  bool deny_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> fired_{false};
  int fireAt_ = 1;
  int seen_ = 0;
  std::thread thread_;
};

// One directory per case, with its contents recorded before the run so the
// run can be shown to have changed nothing it should not have.
class FaultMatrix : public RunDirectory {
 protected:
  // Name to size and hash of the contents for files, to a marker for
  // anything else: short enough to print when two differ.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (e.is_symlink()) {
        entries[name] = "link to " + fs::read_symlink(e.path()).string();
      } else if (e.is_regular_file()) {
        const std::string bytes = read(name);
        entries[name] = std::to_string(bytes.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>{}(bytes));
      } else {
        entries[name] = "not a file";
      }
    }
    return entries;
  }

  // Runs quorrin to its end (killed after 60 s, which fails the case).
  int run(const std::vector<std::string>& words, StreamMode input = StreamMode::AtEnd, bool closeOutput = false,
          long fileSizeLimit = 0) {
    QuorrinChild child;
    if (!child.start(words, dir_.string(), input, closeOutput, fileSizeLimit)) return -1;
    bool timedOut = false;
    const int status = child.wait(60s, &timedOut);
    output_ = child.output();
    EXPECT_FALSE(timedOut) << "quorrin hung; it printed:\n" << output_;
    return status;
  }

  // The lines after the parser's header line.
  std::string reports() const {
    const std::string header = ":: Parsing command line parameters\n";
    const std::size_t at = output_.find(header);
    return at == std::string::npos ? output_ : output_.substr(at + header.size());
  }

  std::string output_;
};

// What becomes of the changed input: embedded whole, reported as not
// processed, or either of these (never a cut or padded copy).
enum class Outcome { Processed, Skipped, Either };

// An input changes after the listing, at a moment the hook fixes. The
// directory holds a.txt, the victim b.txt and c.txt; a.txt and c.txt must
// come out whole whatever happens to b.txt.
struct InputChange {
  const char* name;
  FileHook::On on;      ///< the event that triggers the change
  bool onVictim;        ///< the event is the victim's own (else a.txt's)
  bool deny;            ///< the victim's event is refused
  std::function<void(const fs::path& victim, int victimFd)> change;
  Outcome outcome;      ///< what becomes of b.txt
  int atEvent = 1;      ///< the change comes at this event, counted from 1
  bool big = false;     ///< a victim of several MiB: part of its line is on disk by then
};

void PrintTo(const InputChange& change, std::ostream* out) { *out << change.name; }

const std::string kVictim(256 * 1024, 'v');
// Read in several pieces; its line reaches the page before its end is read.
const std::string kBigVictim = [] {
  std::string bytes(5 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}();

class InputChanges : public FaultMatrix, public ::testing::WithParamInterface<InputChange> {};

// Keeps the children started meanwhile on one processor, where the program
// reads its files one after another on one thread.
class OneProcessor {
 public:
  OneProcessor() {
    saved_ = ::sched_getaffinity(0, sizeof previous_, &previous_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; saved_ && cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &previous_)) {
        CPU_SET(cpu, &one);
        break;
      }
    applied_ = saved_ && ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (applied_) ::sched_setaffinity(0, sizeof previous_, &previous_);
  }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;
  bool applied() const { return applied_; }

 private:
  cpu_set_t previous_{};
  bool saved_ = false;
  bool applied_ = false;
};

// On one processor the files are opened in page order, so a change made at
// another file's event comes before the victim is opened. On several, workers
// open files ahead and the victim may have been read before the change: it is
// then embedded whole as it was, never cut or padded.
TEST_P(InputChanges, AreReportedAndLoseNothingElse) {
  const InputChange& c = GetParam();
  if (!FileHook::available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
  for (const bool oneProcessor : {true, false}) {
    SCOPED_TRACE(oneProcessor ? "on one processor" : "on every processor");
    std::error_code ignored;
    fs::remove_all(path("b.txt"), ignored);
    fs::remove(path("page.html"), ignored);
    write("a.txt", "first");
    const std::string& victimBytes = c.big ? kBigVictim : kVictim;
    write("b.txt", victimBytes);
    write("c.txt", "last");
    // Opened before the hook is armed, so growing the victim needs no open.
    const int victimFd = ::open(path("b.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(victimFd, 0);
    FileHook hook;
    const fs::path victim = path("b.txt");
    ASSERT_TRUE(
        hook.arm(c.onVictim ? victim : path("a.txt"), c.on, [&] { c.change(victim, victimFd); }, c.deny, c.atEvent));

    int status = -1;
    {
      std::optional<OneProcessor> pinned;
      if (oneProcessor) pinned.emplace();
      status = run({"-Input", "*.txt", "-Output", "page"});
    }
    hook.disarm();
    ::close(victimFd);
    if (!oneProcessor && !c.onVictim && !hook.fired()) continue;  // the victim was done before a.txt's event
    ASSERT_TRUE(hook.fired()) << c.name << ": the program never reached the hooked event\n" << output_;

    EXPECT_EQ(status, 0) << output_;
    const Outcome outcome = !oneProcessor && !c.onVictim ? Outcome::Either : c.outcome;
    const bool processed = outcome == Outcome::Either ? reports().find("Processed b.txt") != std::string::npos
                                                      : outcome == Outcome::Processed;
    const std::string middle = processed ? "Processed b.txt\n" : "Unable to process b.txt\n";
    EXPECT_EQ(reports(), "Processed a.txt\n" + middle + "Processed c.txt\n") << c.name;
    EXPECT_EQ(read("a.txt"), "first");
    EXPECT_EQ(read("c.txt"), "last");
    const std::string page = read("page.html");
    if (processed) {
      // What the file held when it was opened, or holds now: whole either way.
      const std::string now = fs::is_regular_file(victim) ? read("b.txt") : "";
      const bool whole = page == kImageHead + fileLine("jsFileAtxt", "first") + fileLine("jsFileBtxt", now) +
                                     fileLine("jsFileCtxt", "last") + kImageFoot ||
                         page == kImageHead + fileLine("jsFileAtxt", "first") + fileLine("jsFileBtxt", victimBytes) +
                                     fileLine("jsFileCtxt", "last") + kImageFoot;
      EXPECT_TRUE(whole) << c.name << ": page of " << page.size() << " bytes";
    } else {
      EXPECT_EQ(page, kImageHead + fileLine("jsFileAtxt", "first") + fileLine("jsFileCtxt", "last") + kImageFoot)
          << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , InputChanges,
    ::testing::Values(
        InputChange{"vanishes", FileHook::On::Open, false, false,
                    [](const fs::path& v, int) { fs::remove(v); }, Outcome::Skipped},
        InputChange{"becomes a FIFO", FileHook::On::Open, false, false,
                    [](const fs::path& v, int) {
                      fs::remove(v);
                      ::mkfifo(v.c_str(), 0644);
                    },
                    Outcome::Skipped},
        InputChange{"becomes a directory", FileHook::On::Open, false, false,
                    [](const fs::path& v, int) {
                      fs::remove(v);
                      fs::create_directory(v);
                    },
                    Outcome::Skipped},
        InputChange{"becomes empty", FileHook::On::Open, false, false,
                    [](const fs::path& v, int) { fs::resize_file(v, 0); }, Outcome::Skipped},
        InputChange{"shrinks before it is opened", FileHook::On::Open, false, false,
                    [](const fs::path& v, int) { fs::resize_file(v, 10); }, Outcome::Processed},
        InputChange{"loses read permission", FileHook::On::Open, true, true, [](const fs::path&, int) {}, Outcome::Skipped},
        InputChange{"shrinks while it is read", FileHook::On::Read, true, false,
                    [](const fs::path& v, int) { fs::resize_file(v, 1000); }, Outcome::Skipped},
        InputChange{"grows while it is read", FileHook::On::Read, true, false,
                    [](const fs::path&, int fd) { (void)!::write(fd, "more", 4); }, Outcome::Either},
        // Midway through a file of several pieces, part of its line is in the
        // page already: it must be taken back, leaving the page as if the
        // file had never been listed.
        InputChange{"shrinks midway through its read", FileHook::On::Read, true, false,
                    [](const fs::path& v, int) { fs::resize_file(v, 2 << 20); }, Outcome::Skipped, 6, true},
        InputChange{"is emptied midway through its read", FileHook::On::Read, true, false,
                    [](const fs::path& v, int) { fs::resize_file(v, 0); }, Outcome::Skipped, 6, true},
        InputChange{"fails to read midway", FileHook::On::Read, true, true, [](const fs::path&, int) {},
                    Outcome::Skipped, 6, true},
        InputChange{"grows midway through its read", FileHook::On::Read, true, false,
                    [](const fs::path&, int fd) { (void)!::write(fd, "more", 4); }, Outcome::Skipped, 6, true}),
    [](const ::testing::TestParamInfo<InputChange>& info) {
      std::string name;
      bool upper = true;
      for (const char* p = info.param.name; *p; ++p) {
        if (*p == ' ') {
          upper = true;
          continue;
        }
        name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p);
        upper = false;
      }
      return name;
    });

TEST_F(FaultMatrix, UnreadableInputIsSkipped) {
  write("a.txt", "first");
  write("b.txt", "secret");
  write("c.txt", "last");
  FileHook hook;
  if (::geteuid() != 0) {
    ::chmod(path("b.txt").c_str(), 0200);  // still writable, so still listed as ordinary
  } else if (!FileHook::available() ||
             !hook.arm(path("b.txt"), FileHook::On::Open, [] {}, /*deny=*/true)) {
    GTEST_SKIP() << "as root only a refused open makes a file unreadable, and fanotify is not available";
  }
  const int status = run({"-Input", "*.txt", "-Output", "page"});
  hook.disarm();
  ::chmod(path("b.txt").c_str(), 0644);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(reports(), "Processed a.txt\nUnable to process b.txt\nProcessed c.txt\n");
  EXPECT_EQ(read("b.txt"), "secret");
  EXPECT_EQ(read("page.html"), kImageHead + fileLine("jsFileAtxt", "first") + fileLine("jsFileCtxt", "last") + kImageFoot);
}

// The output cannot be written: one line, status 1, no page left behind,
// every input as it was.
TEST_F(FaultMatrix, OutputThatCannotBeWrittenLeavesEverythingAsItWas) {
  write("a.txt", "first");
  write("big.txt", std::string(2 << 20, 'b'));
  fs::create_symlink("/dev/full", path("full.html"));
  // A link to a page not made yet: no prompt, the page is created through it.
  fs::create_directory(path("site"));
  fs::create_symlink("site/new.html", path("link.html"));
  struct Case {
    const char* name;
    std::string output;
    long fileSizeLimit;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"missing directory", "missing/page.html", 0, "No such file or directory"},
      {"full disk", "full.html", 0, "No space left on device"},
      {"file size limit", "page.html", 1 << 20, "File too large"},
      {"file size limit behind a link", "link.html", 1 << 20, "File too large"},
  };
  for (const Case& c : cases) {
    const auto before = snapshot();
    const int status = run({"-Input", "*.txt", "-Output", c.output}, StreamMode::AtEnd, false, c.fileSizeLimit);
    EXPECT_EQ(status, 1) << c.name << " (a status above 128 is a signal: SIGXFSZ is 153)\n" << output_;
    const std::size_t last = output_.rfind('\n', output_.size() - 2);
    EXPECT_EQ(output_.substr(last == std::string::npos ? 0 : last + 1), "Unable to write " + c.output + ": " + c.reason + "\n")
        << c.name;
    auto after = snapshot();
    EXPECT_EQ(after, before) << c.name;
    EXPECT_FALSE(exists("page.html")) << c.name;
    EXPECT_FALSE(exists("missing")) << c.name;
    // Where the link led, no incomplete page may stand either.
    EXPECT_TRUE(!exists("site/new.html") || fs::file_size(path("site/new.html")) == 0)
        << c.name << ": site/new.html keeps " << fs::file_size(path("site/new.html")) << " bytes of a page";
  }
  struct stat device{};
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// The output's directory goes away after the listing, before the page is
// created there.
TEST_F(FaultMatrix, OutputDirectoryThatDisappearsAfterTheListing) {
  if (!FileHook::available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
  write("a.txt", "first");
  fs::create_directory(path("out"));
  FileHook hook;
  // The listing is the first time the program reads the working directory.
  ASSERT_TRUE(hook.arm(dir_, FileHook::On::Open, [this] { fs::remove_all(path("out")); }));
  const int status = run({"-Input", "*.txt", "-Output", "out/page"});
  hook.disarm();
  if (!hook.fired()) GTEST_SKIP() << "the listing does not open the directory; cannot stage this";
  EXPECT_EQ(status, 1) << output_;
  EXPECT_EQ(reports(), "Unable to write out/page.html: No such file or directory\n");
  EXPECT_EQ(read("a.txt"), "first");
  EXPECT_FALSE(exists("out"));
}

// Standard input that is closed or never sends: the prompt takes the end of
// input as No, and a pipe that stays silent is waited on without spinning.
TEST_F(FaultMatrix, ClosedStandardInputAnswersNo) {
  write("a.txt", "first");
  write("page.html", "old page");
  EXPECT_EQ(run({"-Input", "*.txt", "-Output", "page"}, StreamMode::Closed), 1);
  EXPECT_NE(output_.find("\"page.html\" already exists, replace? [Yes/No/Always]"), std::string::npos);
  EXPECT_NE(output_.find("Aborded\n"), std::string::npos) << output_;
  EXPECT_EQ(read("page.html"), "old page");

  // Without a question the run needs no input at all.
  fs::remove(path("page.html"));
  EXPECT_EQ(run({"-Input", "*.txt", "-Output", "page"}, StreamMode::Closed), 0);
  EXPECT_EQ(read("page.html"), kImageHead + fileLine("jsFileAtxt", "first") + kImageFoot);
}

TEST_F(FaultMatrix, ClosedStandardOutputNeverReachesThePage) {
  // The page must not take over descriptor 1 and receive the console's lines.
  write("a.txt", "first");
  write("b.txt", "second");
  const int status = run({"-Input", "*.txt", "-Output", "page"}, StreamMode::AtEnd, /*closeOutput=*/true);
  EXPECT_TRUE(status == 0 || status == 1) << status;
  if (status == 0 || exists("page.html")) {
    EXPECT_EQ(read("page.html"),
              kImageHead + fileLine("jsFileAtxt", "first") + fileLine("jsFileBtxt", "second") + kImageFoot);
  }
  EXPECT_EQ(read("a.txt"), "first");
}

TEST_F(FaultMatrix, SilentPipeIsWaitedOnWithoutSpinning) {
  write("a.txt", "first");
  write("page.html", "old page");
  struct Case {
    const char* name;
    std::vector<std::string> words;
    const char* shown;
    int signalNumber;
  };
  const std::vector<Case> cases{
      {"overwrite prompt", {"-Input", "*.txt", "-Output", "page"}, "[Yes/No/Always]", SIGTERM},
      {"usage screen", {}, "For more information, please see the readme file.", SIGINT},
  };
  for (const Case& c : cases) {
    QuorrinChild child;
    ASSERT_TRUE(child.start(c.words, dir_.string(), StreamMode::OpenPipe));
    ASSERT_TRUE(child.waitForOutput(c.shown, 10s)) << c.name << ":\n" << child.output();
    std::this_thread::sleep_for(100ms);
    const long before = child.cpuTicks();
    std::this_thread::sleep_for(1s);
    const long after = child.cpuTicks();
    ASSERT_GE(before, 0);
    // A blocking wait costs nothing; a polling loop burns the whole second.
    EXPECT_LE(after - before, ::sysconf(_SC_CLK_TCK) / 20) << c.name << " used CPU while waiting";
    child.signal(c.signalNumber);
    EXPECT_EQ(child.wait(10s), 128 + c.signalNumber) << c.name;
    EXPECT_EQ(read("page.html"), "old page") << c.name;
  }
}

}  // namespace
}  // namespace quorrin::testing
