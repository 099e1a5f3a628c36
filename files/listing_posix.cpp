// POSIX backend of the listing. Attributes that the program's
// filters speak of are derived from what stat reports after following links:
// a directory is a directory, a dot name is hidden, anything that is not a
// regular file (device, FIFO, socket, dangling link) is a system entry, and a
// regular file without any write bit is read-only.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "files/listing.h"
#include "files/listing_order.h"
#include "files/posix_calls.h"
#include "system/bounded_queue.h"
#include "system/byte_buffer.h"
#include "system/memory_pages.h"
#include "system/quiet_thread.h"
#include "system/retry.h"
#include "system/termination.h"
#include "text/path_parts.h"

namespace quorrin {

namespace {

const PosixCalls& sys() { return posixCalls(); }

// Pending: not stat'ed yet.
enum class EntryKind : unsigned char { Ordinary, ReadOnly, Excluded, Pending };

FileIdentity identityFrom(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.length = static_cast<std::uint64_t>(info.st_size);
  identity.written = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  return identity;
}

// What the filters see of one entry; `bareName` is what the listing yields.
// A file of `leftOut` (the old page, the report) is no entry at all. A file's
// length goes to `length`.
EntryKind classify(const std::string& path, std::string_view bareName, const std::vector<FileIdentity>& leftOut,
                   std::uint64_t& length) {
  if (bareName.empty() || bareName.front() == '.') return EntryKind::Excluded;  // hidden
  struct stat info {};
  if (sys().stat(path.c_str(), &info) != 0) return EntryKind::Excluded;  // gone, or a dangling link
  if (!S_ISREG(info.st_mode)) return EntryKind::Excluded;            // directory or system
  for (const FileIdentity& file : leftOut)
    if (file.sameFile(identityFrom(info))) return EntryKind::Excluded;
  length = static_cast<std::uint64_t>(info.st_size);
  return (info.st_mode & 0222) == 0 ? EntryKind::ReadOnly : EntryKind::Ordinary;
}

bool passes(EntryKind kind, ListFilter filter) {
  switch (kind) {
    case EntryKind::Ordinary: return true;
    case EntryKind::ReadOnly: return filter == ListFilter::ReadOnlyAllowed;
    case EntryKind::Excluded:
    case EntryKind::Pending: return false;
  }
  return false;
}

constexpr unsigned MOST_LISTING_THREADS = 8;
// Names a thread takes at a time: few enough that the threads finish
// together, many enough that taking them costs nothing beside their stats.
constexpr std::size_t LISTING_BLOCK = 128;
// Full blocks waiting for a helper, past which the reading waits for them.
constexpr std::size_t HANDED_BLOCKS = 64;

// The bytes of the matching names, in runs of pages that never move, so
// that a block can point at its names while the reading thread adds more.
class NameBytes {
 public:
  NameBytes() = default;
  NameBytes(const NameBytes&) = delete;
  NameBytes& operator=(const NameBytes&) = delete;
  ~NameBytes() { release(); }

  /// A lasting copy of `name`'s bytes.
  const char* keep(std::string_view name) {
    if (runs_.empty() || name.size() > runs_.back().bytes - used_) {
      const std::size_t bytes = std::max(RUN_BYTES, name.size());
      runs_.reserve(runs_.size() + 1);  // before the pages, so that no failure loses them
      void* run = allocatePages(bytes);
      if (run == nullptr) throw std::bad_alloc();
      runs_.push_back(Run{static_cast<char*>(run), bytes});
      used_ = 0;
    }
    char* at = runs_.back().start + used_;
    if (!name.empty()) std::memcpy(at, name.data(), name.size());
    used_ += name.size();
    return at;
  }

  void release() {
    for (const Run& run : runs_) freePages(run.start, run.bytes);
    runs_.clear();
    used_ = 0;
  }

  /// Gives back the runs before the one that holds `start`, once no name in
  /// them is needed.
  void releaseBefore(const char* start) {
    std::size_t gone = 0;
    while (gone + 1 < runs_.size() && !(start >= runs_[gone].start && start < runs_[gone].start + runs_[gone].bytes)) {
      freePages(runs_[gone].start, runs_[gone].bytes);
      ++gone;
    }
    runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(gone));
  }

 private:
  static constexpr std::size_t RUN_BYTES = 256 * 1024;
  struct Run {
    char* start;
    std::size_t bytes;
  };
  std::vector<Run> runs_;
  std::size_t used_ = 0;
};

// Matching names in blocks that never move once made, so that threads stat
// the names of full blocks while the reading thread fills the next ones. A
// name is where NameBytes keeps it: 13 bytes a name besides its own.
struct NameBlock {
  std::array<const char*, LISTING_BLOCK> starts;
  std::array<std::uint32_t, LISTING_BLOCK> sizes;
  std::array<EntryKind, LISTING_BLOCK> kinds;
  std::size_t count = 0;
  // The lengths of its ordinary and its read-only files, added up by the
  // thread that looks at them.
  std::uint64_t ordinaryBytes = 0;
  std::uint64_t readOnlyBytes = 0;

  std::string_view name(std::size_t i) const { return std::string_view(starts[i], sizes[i]); }

  /// Looks at entry `i`, at `path`.
  void classify(std::size_t i, const std::string& path, const std::vector<FileIdentity>& leftOut) {
    std::uint64_t length = 0;
    kinds[i] = quorrin::classify(path, name(i), leftOut, length);
    (kinds[i] == EntryKind::ReadOnly ? readOnlyBytes : ordinaryBytes) += length;
  }
};

// Blocks on pages of their own, many to a run of pages, which go back to the
// system when the listing ends: from the heap, they would leave holes there
// under the page's buffers.
class BlockPages {
 public:
  BlockPages() = default;
  BlockPages(const BlockPages&) = delete;
  BlockPages& operator=(const BlockPages&) = delete;
  ~BlockPages() { release(); }

  /// Ends a block's life; its memory goes with the rest.
  struct Ender {
    void operator()(NameBlock* block) const noexcept { block->~NameBlock(); }
  };
  using Block = std::unique_ptr<NameBlock, Ender>;

  Block make() {
    if (runs_.empty() || used_ == BLOCKS_PER_RUN) {
      runs_.reserve(runs_.size() + 1);  // before the pages, so that no failure loses them
      void* run = allocatePages(RUN_BYTES);
      if (run == nullptr) throw std::bad_alloc();
      runs_.push_back(run);
      used_ = 0;
    }
    return Block(new (static_cast<char*>(runs_.back()) + used_++ * sizeof(NameBlock)) NameBlock());
  }

  /// Gives every run back; no block may be left.
  void release() {
    for (void* run : runs_) freePages(run, RUN_BYTES);
    runs_.clear();
    used_ = 0;
  }

  /// Gives back the runs before the one that holds `block`, whose blocks
  /// must all be ended.
  void releaseBefore(const NameBlock* block) {
    const char* at = reinterpret_cast<const char*>(block);
    std::size_t gone = 0;
    while (gone + 1 < runs_.size() &&
           !(at >= static_cast<const char*>(runs_[gone]) && at < static_cast<const char*>(runs_[gone]) + RUN_BYTES)) {
      freePages(runs_[gone], RUN_BYTES);
      ++gone;
    }
    runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(gone));
  }

 private:
  static constexpr std::size_t BLOCKS_PER_RUN = 64;
  static constexpr std::size_t RUN_BYTES = BLOCKS_PER_RUN * sizeof(NameBlock);
  std::vector<void*> runs_;
  std::size_t used_ = 0;
};

// The matching names of one listing and their kinds. The reading thread adds
// the names; once a listing has many, full blocks go to helper threads while
// the reading goes on, and after the last name the reading thread takes what
// is left with them. A thread that cannot start leaves its share to the
// others, so the result never depends on how many ran. The helpers never
// allocate: the blocks, and each helper's path, are allocated by the
// reading thread, so memory running out is its to handle.
class MatchingNames {
 public:
  /// Names are looked up after `prefix`, and are paths of up to `longest`
  /// bytes after it.
  MatchingNames(const std::string& prefix, ListingSpread spread, const std::vector<FileIdentity>& leftOut,
                std::size_t longest = sizeof(dirent::d_name))
      : prefix_(prefix), leftOut_(leftOut), longest_(longest), spread_(spread) {}
  // Also when the reading broke off or memory ran out: the helpers stop at
  // their next block and are waited for.
  ~MatchingNames() {
    handed_.stop();
    join();
  }
  MatchingNames(const MatchingNames&) = delete;
  MatchingNames& operator=(const MatchingNames&) = delete;

  void add(std::string_view name) {
    if (blocks_.empty() || blocks_.back()->count == LISTING_BLOCK) blocks_.push_back(pages_.make());
    NameBlock& block = *blocks_.back();
    if (name.size() > UINT32_MAX) throw std::bad_alloc();
    block.starts[block.count] = bytes_.keep(name);
    block.sizes[block.count] = static_cast<std::uint32_t>(name.size());
    block.kinds[block.count] = EntryKind::Pending;
    ++block.count;
    ++size_;
    if (block.count == LISTING_BLOCK) {
      // One thread per full block at most, the reading thread counting for one.
      if (size_ >= spread_.from) startHelpers(blocks_.size());
      handFull();
    }
  }

  // Stats every name not stat'ed yet, after the last name is added.
  void classifyRest() {
    if (size_ >= spread_.from && !blocks_.empty()) startHelpers(blocks_.size());
    paths_[0].reserve(prefix_.size() + longest_);
    if (started_ > 0) {
      handFull();
      if (handedUpTo_ < blocks_.size()) handed_.put(blocks_.back().get());
      handed_.close();
      NameBlock* block = nullptr;
      while (handed_.take(block)) work(*block, paths_[0]);
      join();
    }
    // The blocks no helper was handed, and names too long for a helper's
    // path, if a file system gives any.
    std::string path;
    for (const BlockPages::Block& block : blocks_)
      for (std::size_t i = 0; i < block->count; ++i)
        if (block->kinds[i] == EntryKind::Pending)
          block->classify(i, path.assign(prefix_).append(block->name(i)), leftOut_);
  }

  // The names that pass, in the order they were read, in a list of their
  // own; the blocks and their names' bytes go back to the system before it
  // is handed on.
  NameList take(ListFilter filter) {
    std::size_t kept = 0;
    std::size_t bytes = 0;
    std::uint64_t fileBytes = 0;
    for (const BlockPages::Block& block : blocks_) {
      for (std::size_t i = 0; i < block->count; ++i)
        if (passes(block->kinds[i], filter)) {
          ++kept;
          bytes += block->sizes[i];
        }
      fileBytes += block->ordinaryBytes + (filter == ListFilter::ReadOnlyAllowed ? block->readOnlyBytes : 0);
    }
    NameList names;
    names.reserve(kept, bytes);
    names.setFileBytes(fileBytes);
    // The list grows into pages of its own as the blocks' pages go back, so
    // that the names are held about once, not twice, at the peak.
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      NameBlock& block = *blocks_[b];
      for (std::size_t i = 0; i < block.count; ++i)
        if (passes(block.kinds[i], filter)) names.push_back(block.name(i));
      blocks_[b].reset();
      if (b + 1 < blocks_.size() && blocks_[b + 1]->count > 0) {
        bytes_.releaseBefore(blocks_[b + 1]->starts[0]);
        pages_.releaseBefore(blocks_[b + 1].get());
      }
    }
    blocks_.clear();
    pages_.release();
    bytes_.release();
    return names;
  }

 private:
  // Full blocks go to the helpers once there are any; a full queue holds
  // the reading back until they catch up.
  void handFull() {
    if (started_ == 0) return;
    for (; handedUpTo_ < blocks_.size() && blocks_[handedUpTo_]->count == LISTING_BLOCK; ++handedUpTo_)
      handed_.put(blocks_[handedUpTo_].get());
  }

  // Starts helpers until there are as many threads as the spread allows, or
  // as `blocks`, or one cannot start.
  void startHelpers(std::size_t blocks) {
    const unsigned wanted = std::max(1u, std::min(spread_.threads, MOST_LISTING_THREADS));
    while (!cannotStart_ && started_ + 1 < wanted && started_ + 1 < blocks) {
      std::string* path = &paths_[started_ + 1];
      bool running = false;
      try {
        path->reserve(prefix_.size() + longest_);
        running = startQuietThread(helpers_[started_], [this, path] {
          NameBlock* block = nullptr;
          while (handed_.take(block)) work(*block, *path);
        });
      } catch (const std::bad_alloc&) {
        // No memory for the thread or its path: its share stays with the others.
      }
      if (!running) {
        cannotStart_ = true;
        return;
      }
      ++started_;
    }
  }

  void work(NameBlock& block, std::string& path) noexcept {
    for (std::size_t i = 0; i < block.count; ++i) {
      const std::string_view name = block.name(i);
      if (prefix_.size() + name.size() > path.capacity()) continue;  // left Pending: no allocation here
      block.classify(i, path.assign(prefix_).append(name), leftOut_);
    }
  }

  void join() {
    for (; joined_ < started_; ++joined_) helpers_[joined_].join();
  }

  const std::string& prefix_;
  const std::vector<FileIdentity>& leftOut_;
  const std::size_t longest_;
  const ListingSpread spread_;
  NameBytes bytes_;                                   // the names' bytes, the reading thread's alone
  BlockPages pages_;                                  // the blocks' memory, let go after them
  std::vector<BlockPages::Block> blocks_;             // the reading thread's alone
  std::size_t handedUpTo_ = 0;                      // blocks handed to the helpers
  std::size_t size_ = 0;
  unsigned started_ = 0;
  unsigned joined_ = 0;
  bool cannotStart_ = false;
  std::array<std::string, MOST_LISTING_THREADS> paths_;
  std::array<std::thread, MOST_LISTING_THREADS - 1> helpers_;
  BoundedQueue<NameBlock*> handed_{HANDED_BLOCKS};
};

// The system's words for a listing that failed with `error`, where the
// caller asked for them.
void sayWhy(int error, std::string* failure) {
  if (failure == nullptr) return;
  try {
    *failure = std::strerror(error);
  } catch (const std::bad_alloc&) {
    failure->clear();
  }
}

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Full-name match of "*" (any run) and "?" (one byte), every other byte
// literal and case-sensitive, as names are spelled on POSIX. The matcher
// remembers only the last "*", so a name costs at most mask x name steps.
bool globMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool identityOf(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (sys().stat(path.c_str(), &info) != 0) return false;
  identity = identityFrom(info);
  return true;
}

NameList listDirectory(std::string_view pattern, ListFilter filter, std::string* failure, ListingSpread spread,
                       const std::vector<FileIdentity>& leftOut) {
  NameList names;
  names.setFileBytes(0);  // until a file is found
  if (failure != nullptr) failure->clear();
  int error = 0;
  try {
    const std::string_view last = bareNameOf(pattern);
    if (last.empty()) return names;

    if (!hasWildcard(last)) {
      std::uint64_t length = 0;
      if (passes(classify(std::string(pattern), last, leftOut, length), filter)) {
        names.push_back(last);
        names.setFileBytes(length);
      }
      return names;
    }

    DIR* dir = sys().opendir(std::string(directoryOf(pattern)).c_str());
    if (dir == nullptr) {
      error = errno != 0 ? errno : EIO;
    } else {
      const std::string prefix(prefixOf(pattern));
      MatchingNames matching(prefix, spread, leftOut);
      for (;;) {
        errno = 0;
        const dirent* entry = sys().readdir(dir);
        if (entry == nullptr) {
          // A listing that broke off would pass for the whole directory.
          error = errno;
          break;
        }
        const std::string_view name(entry->d_name);
        if (globMatches(last, name)) matching.add(name);
      }
      sys().closedir(dir);
      if (error == 0) {
        matching.classifyRest();
        names = matching.take(filter);
        sortListing(names);
      }
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error != 0) {
    names.clear();
    sayWhy(error, failure);
  }
  return names;
}

const std::string_view FOLDER_SEPARATORS = "/";

namespace {

// Reads one folder of a walk: its files that `wanted` takes into `files`,
// its folders into `folders`, as paths; 0, or the system's code when it
// could not be read to its end.
int readFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
               std::vector<std::string>& files, std::vector<std::string>& folders) {
  DIR* dir = sys().opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return errno != 0 ? errno : EIO;
  int error = 0;
  std::string path;
  for (;;) {
    errno = 0;
    const dirent* entry = sys().readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.') continue;  // hidden, and "." and ".."
    path.assign(folder).append(folder.empty() ? "" : "/").append(name);
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems leave the type to a look of its own; lstat, so that
      // a link to a folder stays a link, which the walk does not follow.
      struct stat info {};
      isFolder = sys().lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) {
      folders.push_back(path);
    } else if (wanted(path)) {
      files.push_back(path);
    }
  }
  sys().closedir(dir);
  return error;
}

}  // namespace

NameList listTree(const std::function<bool(std::string_view path)>& wanted, const std::vector<FileIdentity>& leftOut,
                  std::vector<UnlistedFolder>& unlisted, std::string* failure, ListingSpread spread) {
  NameList paths;
  unlisted.clear();
  if (failure != nullptr) failure->clear();
  int error = 0;
  try {
    // One pool of names for the whole tree, so that the stats of small
    // folders are spread over the threads as those of one large folder are.
    const std::string noPrefix;
    MatchingNames matching(noPrefix, spread, leftOut, PATH_MAX);
    std::vector<std::string> pending{std::string()};
    std::vector<std::string> files;
    std::vector<std::string> folders;
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      files.clear();
      folders.clear();
      // A folder's names count only once it was read to its end: one that
      // broke off would pass for the whole folder.
      const int folderError = readFolder(folder, wanted, files, folders);
      if (folderError != 0) {
        if (folder.empty()) {
          error = folderError;
          break;
        }
        unlisted.push_back(UnlistedFolder{folder, std::strerror(folderError)});
        continue;
      }
      for (const std::string& file : files) matching.add(file);
      for (std::string& below : folders) pending.push_back(std::move(below));
    }
    if (error == 0) {
      matching.classifyRest();
      paths = matching.take(ListFilter::Plain);
      sortListing(paths);
      std::sort(unlisted.begin(), unlisted.end(),
                [](const UnlistedFolder& a, const UnlistedFolder& b) { return listedBefore(a.path, b.path); });
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error != 0) {
    paths.clear();
    unlisted.clear();
    sayWhy(error, failure);
  }
  return paths;
}

}  // namespace quorrin
