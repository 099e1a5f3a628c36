// The plain loop over small files: lists FOLDER once, then opens, reads and
// closes each file whose name ends in ".bin", one read per file where the
// file fits the buffer (a short read from a regular file is its end). The
// yardstick for the system calls a page writer makes per file.
// --threads N shares the files out as the page writer's readers do (thread t
// takes files t, t + N, ...); --unshare gives each thread a table of
// descriptors of its own first, so that opens and closes in one thread do
// not contend for the table's lock with the others.
// Usage: read_loop [--threads N] [--unshare] FOLDER

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads files first, first + step, ...; false on the first failure.
bool readShare(const std::vector<std::string>& names, std::size_t first, std::size_t step, bool unshareTable,
               std::atomic<unsigned long long>& bytes) {
  if (unshareTable && ::unshare(CLONE_FILES) != 0) {
    std::fprintf(stderr, "read_loop: unshare(CLONE_FILES): %s\n", std::strerror(errno));
    return false;
  }
  std::vector<char> buffer(1 << 20);
  unsigned long long mine = 0;
  for (std::size_t i = first; i < names.size(); i += step) {
    const int fd = ::open(names[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) return false;
      mine += static_cast<unsigned long long>(n);
      if (static_cast<std::size_t>(n) < buffer.size()) break;
    }
    ::close(fd);
  }
  bytes += mine;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 1;
  bool unshareTable = false;
  int i = 1;
  for (; i < argc - 1; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc - 1) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--unshare") == 0) {
      unshareTable = true;
    } else {
      break;
    }
  }
  if (i != argc - 1 || threads == 0) {
    std::fprintf(stderr, "usage: %s [--threads N] [--unshare] FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[i];
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 1;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) names.push_back(folder + "/" + name);
  }
  ::closedir(dir);

  std::atomic<unsigned long long> bytes{0};
  std::atomic<bool> failed{false};
  if (threads == 1 && !unshareTable) {
    failed = !readShare(names, 0, 1, false, bytes);
  } else {
    std::vector<std::thread> team;
    for (unsigned t = 0; t < threads; ++t)
      team.emplace_back([&, t] {
        if (!readShare(names, t, threads, unshareTable, bytes)) failed = true;
      });
    for (std::thread& thread : team) thread.join();
  }
  if (failed) return 1;
  return bytes > 0 || names.empty() ? 0 : 1;
}
