#pragma once
// Runs the built quorrin binary as a child process, the way a script would:
// chosen directory, arguments, standard input and environment; collects what
// it printed and how it ended. Arguments and paths are UTF-8 on every
// platform; run_binary_posix.cpp and run_binary_windows.cpp do the work.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorrin::testing {

struct RunOptions {
  std::string directory;                   ///< working directory of the child
  std::optional<std::string> input;        ///< bytes on stdin; nullopt: stdin closed at once
  std::vector<std::pair<std::string, std::string>> setEnv;  ///< extra variables
  std::vector<std::string> unsetEnv;       ///< variables removed
  long addressSpaceLimit = 0;              ///< RLIMIT_AS in bytes, 0 for none (POSIX only)
  long fileSizeLimit = 0;                  ///< RLIMIT_FSIZE in bytes, 0 for none (POSIX only)
  std::vector<std::string> through;        ///< a program (and its words) that quorrin runs under (POSIX only)
};

struct RunResult {
  int status = -1;     ///< exit status, or 128 + signal number; -1 when it could not run
  std::string output;  ///< stdout and stderr as one stream, lines ended by "\n"
};

/// Path of the binary under test.
std::string quorrinBinary();

/// True when that binary runs under an emulator, as a POSIX cross build's
/// does: its resource usage then includes the emulator's, and qemu-user takes
/// an address-space limit without applying it.
inline bool binaryIsEmulated() {
#ifdef QUORRIN_BINARY_EMULATED
  return true;
#else
  return false;
#endif
}

/// Runs quorrin with `arguments` (argument 0 is added).
RunResult runQuorrin(const std::vector<std::string>& arguments, const RunOptions& options);

}  // namespace quorrin::testing
