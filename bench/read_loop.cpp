// The plain loop over small files, on one thread: lists FOLDER once, then
// opens, reads and closes each file whose name ends in ".bin", one read per
// file where the file fits the buffer (a short read from a regular file is
// its end). The yardstick for the system calls a page writer makes per file.
// Usage: read_loop FOLDER

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 1;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) names.push_back(folder + "/" + name);
  }
  ::closedir(dir);

  std::vector<char> buffer(1 << 20);
  unsigned long long bytes = 0;
  for (const std::string& name : names) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) return 1;
      bytes += static_cast<unsigned long long>(n);
      if (static_cast<std::size_t>(n) < buffer.size()) break;
    }
    ::close(fd);
  }
  return bytes > 0 || names.empty() ? 0 : 1;
}
