// The POSIX listing of a folder of 100,000 files of 100 bytes ("*.bin"), its
// stats on one thread and spread over 2, 4 and 8 threads, and as the
// processors the process may use allow (the program's own choice, shown as
// threads 0); beside it, what the listing cannot go below: the reading of
// the folder alone (a mask no name matches: no stats, no sort), and the sort
// of its names alone. Wall time, since the work runs on other threads too;
// the folder is made once in ${TMPDIR:-/tmp} and removed at the end.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "files/listing.h"
#include "files/listing_order.h"
#include "files/posix_calls.h"

namespace {

constexpr int FILES = 100000;

// The folder, made on first use and removed at exit.
class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorrin-listing.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    made_ = path_ = pattern;
    const std::string bytes(100, 'x');
    char name[32];
    for (int i = 0; i < FILES; ++i) {
      std::snprintf(name, sizeof name, "/f%06d.bin", i);
      names_.push_back(path_ + name);
      const int fd = ::open(names_.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) path_.clear();
      if (fd >= 0) ::close(fd);
      if (path_.empty()) break;
    }
  }
  ~Folder() {
    for (const std::string& name : names_) ::unlink(name.c_str());
    if (!made_.empty()) ::rmdir(made_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string made_;
  std::string path_;  // empty when the folder could not be filled
  std::vector<std::string> names_;
};

const Folder& folder() {
  static const Folder made;
  return made;
}

void listing(benchmark::State& state) {
  if (folder().path().empty()) {
    state.SkipWithError("the folder could not be made");
    return;
  }
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const quorrin::ListingSpread spread{quorrin::ListingSpread{}.from, threads};
  const std::string pattern = folder().path() + "/*.bin";
  std::size_t listed = 0;
  for (auto _ : state) {
    listed = quorrin::listDirectory(pattern, quorrin::ListFilter::Plain, nullptr, spread).size();
    benchmark::DoNotOptimize(listed);
  }
  if (listed != FILES) state.SkipWithError("the listing missed files");
  state.SetItemsProcessed(state.iterations() * FILES);
}

void readingAlone(benchmark::State& state) {
  if (folder().path().empty()) {
    state.SkipWithError("the folder could not be made");
    return;
  }
  const std::string pattern = folder().path() + "/*.none";
  for (auto _ : state) benchmark::DoNotOptimize(quorrin::listDirectory(pattern, quorrin::ListFilter::Plain));
  state.SetItemsProcessed(state.iterations() * FILES);
}

// The folder's names in the order the system gives them, as the listing sorts them.
void sortingAlone(benchmark::State& state) {
  std::vector<std::string> given;
  if (DIR* dir = folder().path().empty() ? nullptr : ::opendir(folder().path().c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') given.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  if (given.size() != FILES) {
    state.SkipWithError("the folder could not be made");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> names = given;
    state.ResumeTiming();
    quorrin::sortListing(names);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * FILES);
}

BENCHMARK(readingAlone)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(sortingAlone)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(listing)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
