// Runs a program as its child and writes that child's peak resident memory,
// in KiB, to a file; then ends as the child ended. Being small itself, it
// gives a count that is the program's own: a child made by fork counts the
// pages it shared with its parent until exec, so a large test process would
// otherwise inflate the figure.
// Usage: peak_memory REPORT PROGRAM [ARGUMENT...]

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) return 126;
  if (child == 0) {
    // Goes with this process when a deadline kills it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return 126;
  if (std::FILE* report = std::fopen(argv[1], "w")) {
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
