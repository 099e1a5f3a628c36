/*
 * Runs quorrin in a forked child and collects its merged output and how it ended. runQuorrin makes
 * one pipe each way, passes the child's ends to spawnQuorrin in a ChildSetup, feeds standard
 * input, drains the output to its end and only then reaps the child. The parent must close its
 * copies of the child's ends before it reads, since the output pipe reports its end only when no
 * writer is left.
 */
#include "support/run_binary.h"
#include "support/spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorrin::testing {

std::string quorrinBinary() {
#ifdef QUORRIN_BINARY
  return QUORRIN_BINARY;
#else
  return "quorrin";
#endif
}

namespace {

// A pipe may take fewer bytes than offered, so the rest is offered again; any error but EINTR,
// such as EPIPE from a child already gone, ends the writing quietly.
void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Returns the child's pid, or -1 when fork fails; the child itself never returns. With `through`
// {"/bin/a", "x"} and the argument "-Hex", argv is /bin/a, x, the binary, -Hex, and /bin/a is what
// gets executed.
pid_t spawnQuorrin(const std::vector<std::string>& arguments, const ChildSetup& setup) {
  std::vector<std::string> words = setup.through;
  words.push_back(quorrinBinary());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child != 0) return child;
  if (setup.output >= 0) ::dup2(setup.output, 2);
  if (setup.closeOutput) ::close(1);
  else if (setup.output >= 0) ::dup2(setup.output, 1);
  if (setup.input < 0) ::close(0);
  else ::dup2(setup.input, 0);
  // Only the three standard streams go on into the program.
  if (setup.output > 2) ::close(setup.output);
  if (setup.input > 2) ::close(setup.input);
  if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : setup.setEnv) ::setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : setup.unsetEnv) ::unsetenv(name.c_str());
  if (setup.addressSpaceLimit > 0) {
    // Soft and hard limit are equal, so an unprivileged program cannot raise it again.
    const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit), static_cast<rlim_t>(setup.addressSpaceLimit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  if (setup.fileSizeLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  ::execv(argv[0], argv.data());
  // Reached only when execv failed; _exit leaves the parent's copied stdio buffers unflushed.
  _exit(127);
}

RunResult runQuorrin(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunResult result;
  int outPipe[2];
  int inPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(inPipe, O_CLOEXEC) != 0) return result;

  ChildSetup setup;
  setup.directory = options.directory;
  setup.input = inPipe[0];
  setup.output = outPipe[1];
  setup.setEnv = options.setEnv;
  setup.unsetEnv = options.unsetEnv;
  setup.addressSpaceLimit = options.addressSpaceLimit;
  setup.fileSizeLimit = options.fileSizeLimit;
  setup.through = options.through;
  const pid_t child = spawnQuorrin(arguments, setup);
  ::close(outPipe[1]);
  ::close(inPipe[0]);
  if (child < 0) {
    ::close(outPipe[0]);
    ::close(inPipe[1]);
    return result;
  }

  // Small inputs only: the pipe buffer takes them whole before the child reads.
  ::signal(SIGPIPE, SIG_IGN);
  if (options.input) writeAll(inPipe[1], *options.input);
  ::close(inPipe[1]);

  char chunk[65536];
  // Reading comes before waitpid because a child blocked on a full pipe would never exit.
  for (;;) {
    const ssize_t n = ::read(outPipe[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(outPipe[0]);

  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3, a death by SIGKILL (9) gives 137.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace quorrin::testing
