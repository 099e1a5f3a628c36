#include <dirent.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "system/descriptors.h"

namespace quorrin {

namespace {

constexpr unsigned PLENTY = 1u << 20;

// Descriptors open now: the entries of /proc/self/fd less the listing's own,
// or, without /proc, those below `limit` that answer.
unsigned openDescriptors(unsigned limit) {
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    unsigned count = 0;
    while (const dirent* entry = ::readdir(fds))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(fds);
    return count > 0 ? count - 1 : 0;
  }
  unsigned count = 0;
  for (unsigned fd = 0; fd < std::min(limit, 4096u); ++fd)
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++count;
  return count;
}

}  // namespace

unsigned freeDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= PLENTY)
    return PLENTY;
  const auto most = static_cast<unsigned>(limit.rlim_cur);
  const unsigned open = openDescriptors(most);
  return open >= most ? 0 : most - open;
}

bool takeOwnDescriptorTable() {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps one table of descriptors per process: one number
  // open in two tables at once reads to it as a race on that descriptor. Its
  // builds stay in the shared table, the other way a reader can go.
  return false;
#elif defined(__linux__)
  return ::unshare(CLONE_FILES) == 0;
#else
  return false;
#endif
}

}  // namespace quorrin
