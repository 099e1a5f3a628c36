#pragma once
// The one place where the tests start the built binary as a child process on
// POSIX: runQuorrin and the watched children of the fault cases both come here.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace quorrin::testing {

/// How the child is set up before quorrin runs in it.
struct ChildSetup {
  std::string directory;          ///< its working directory; empty keeps the test's
  int input = -1;                 ///< becomes its standard input; -1 leaves that closed
  int output = -1;                ///< becomes its standard output and error
  bool closeOutput = false;       ///< standard output closed, `output` on standard error only
  std::vector<std::pair<std::string, std::string>> setEnv;  ///< variables added
  std::vector<std::string> unsetEnv;                        ///< variables removed
  long addressSpaceLimit = 0;     ///< RLIMIT_AS in bytes, 0 for none
  long fileSizeLimit = 0;         ///< RLIMIT_FSIZE in bytes, 0 for none
  std::vector<std::string> through;  ///< a program (and its words) that quorrin runs under
};

/// Starts quorrin with `arguments` (argument 0 is added) as `setup` says, with
/// SIGPIPE and SIGXFSZ at their default actions. The child's process id, or
/// -1 when it cannot be started.
pid_t spawnQuorrin(const std::vector<std::string>& arguments, const ChildSetup& setup);

}  // namespace quorrin::testing
