#pragma once
// The platform seam of the file system: listing a directory with the
// entries' attributes, reading an input whole, creating, writing and naming
// the page, deleting. One backend per platform (file_system_posix.cpp,
// file_system_windows.cpp); threads and memory pages are in system/.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorrin {

/// Which entries a listing may yield besides ordinary files.
enum class ListFilter {
  Plain,            ///< ordinary files only
  ReadOnlyAllowed,  ///< ordinary and read-only files
};

/// Names of one directory matching `pattern` under `filter`, bare (no
/// directory part), sorted ignoring ASCII case with byte order breaking ties.
/// "*" and "?" in the last component are wildcards; without them the pattern
/// names exactly one entry. A directory that cannot be listed (opened, or
/// read to its end) lists nothing, and `failure`, when given, gets the
/// system's words for why; it is left empty when the listing worked.
std::vector<std::string> listDirectory(std::string_view pattern, ListFilter filter,
                                       std::string* failure = nullptr);

/// Outcome of reading an input file.
enum class ReadStatus {
  Ok,
  CannotOpen,  ///< missing, no permission, not a regular file
  Empty,       ///< length 0
  TooLarge,    ///< 4 GiB or more, or `limit` exceeded
  ReadFailed,  ///< an error, or the file ended before its length
  NoMemory,    ///< the buffer could not be allocated
};

class ByteBuffer;

/// An input file opened for one whole read: its length is known before the
/// memory for its bytes is chosen, so the caller decides where they go.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  /// Opens `name` (a regular file of 1 byte up to `limit` and under 4 GiB)
  /// and takes its length: Ok, CannotOpen, Empty or TooLarge. With
  /// `ordinaryOnly` a file that a plain listing would not yield (hidden,
  /// read-only, system) is CannotOpen too, judged on the opened file itself.
  ReadStatus open(const std::string& name, std::uint64_t limit, bool ordinaryOnly = false);
  /// The length taken by open.
  std::size_t length() const { return length_; }
  /// Reads the next `count` bytes into `destination`, retrying short reads;
  /// ReadFailed when the file failed or ended early. With `last` these must
  /// be the final bytes of length(): a file that grew, or was changed while
  /// it was read, fails too, and the file is closed.
  ReadStatus read(char* destination, std::size_t count, bool last);
  /// Reads `count` bytes from `offset` into `destination`, retrying short
  /// reads, without moving where read goes on: several threads may call it
  /// at once (and nothing else meanwhile). With `last` these are the final
  /// bytes of length(), and a file that grew fails too. Ok, or ReadFailed
  /// with the system's code in `error` (0 when the file ended early or grew).
  ReadStatus readAt(std::uint64_t offset, char* destination, std::size_t count, bool last, long& error) const;
  /// Ends the readAt calls, on one thread, once they are all back: `status`
  /// and `error` are those of the first that failed (Ok and 0 when none
  /// did). After reads that all went well, the file is looked at again as
  /// read's last step does (on POSIX its size and change time), and a file
  /// changed meanwhile fails. Closes the file; failureReason then tells, as
  /// after read.
  ReadStatus endReadsAt(ReadStatus status, long error);
  /// Closes the file; harmless when it is closed.
  void close();
  /// The system's words for why the last open or read failed ("Permission
  /// denied"); empty when the system reported nothing (an empty or changed
  /// file, one that is no ordinary file), which the caller then words.
  std::string failureReason() const;

 private:
  std::intptr_t handle_ = -1;
  std::size_t length_ = 0;
  std::size_t done_ = 0;  // bytes read so far
  long error_ = 0;        // the system's code of the last failure, 0 for none
  std::int64_t changed_ = 0;  // when its bytes last changed, as open saw it (POSIX)
};

/// What an input of `length` bytes is to the backends: Empty for 0 (or less),
/// TooLarge from 4 GiB on, over `limit` or past the address space, else Ok.
ReadStatus inputLengthStatus(std::int64_t length, std::uint64_t limit);

/// Keeps the standard output for a page written there and points the
/// process's standard output at its standard error, so that whatever else
/// writes there (the console) goes to standard error. Called before the
/// console starts. False when that cannot be done.
bool setStandardOutputAside();

/// The page being written. Writes are checked; a failure sticks.
///
/// Where nothing of the page's name exists when it is created, the page is
/// made without a name (or under a hidden temporary name beside it) and gets
/// its name only in close, once it is whole: an interrupted, killed or failed
/// run never leaves part of a page under that name. Where the name exists
/// (something the confirmation did not delete), the page is written through
/// it. A temporary name is removed when a terminating signal ends the run.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  /// Takes the process's standard output for the page (the one set aside
  /// by setStandardOutputAside when it was): nothing to name, to cut back
  /// or to remove, and a closed pipe is a failed write like any other.
  bool openStandardOutput();
  /// Creates the page for `path` with the permissions of an ordinary new
  /// file. A write past the process's file-size limit then fails instead of
  /// ending the process.
  bool create(const std::string& path);
  /// Writes all of `bytes`, retrying short writes.
  bool write(std::string_view bytes);
  /// Writes all of `bytes` at `offset` of a page that canTakeBack, retrying
  /// short writes, without moving where write goes on: several threads may
  /// call it at once (and nothing else meanwhile). A failure leaves the page
  /// as it was, and gives the system's code in `error`: failWith fails it.
  bool writeAt(std::uint64_t offset, std::string_view bytes, long& error) const;
  /// The page fails as a write failing with the system's code `error` would.
  void failWith(long error);
  /// Later writes go on at `offset`, past what writeAt put there. False (and
  /// the page failed) when that cannot be done.
  bool moveTo(std::uint64_t offset);
  /// Closes the page and gives it its name; false when anything failed since
  /// create, or the name was taken meanwhile (the page is then not named).
  bool close();
  /// Closes and removes the page (an incomplete page must not look whole).
  /// Only a regular file that this object created or emptied is removed; a
  /// link to a device, for one, stays as it was.
  void discard();
  /// True when the page can be cut back (a regular file): takeBack is possible.
  bool canTakeBack() const { return takeBack_; }
  /// Cuts the page back to its first `length` bytes; later writes go on from
  /// there. False (and the page failed) when that cannot be done.
  bool takeBack(std::uint64_t length);
  /// Sets the page's space aside up to `end` bytes ahead of the writes, where
  /// that is cheap to undo: only a page that has no name yet, on a file
  /// system that allocates ahead. A hint: nothing fails when it cannot be
  /// done. The page is cut to what was written before it gets its name.
  void reserve(std::uint64_t end);
  bool failed() const { return failed_; }
  /// The system's words for the first failure ("No space left on device");
  /// empty when nothing failed.
  std::string failureReason() const;

 private:
  bool fail(long error);
  /// Closes whatever page was open, removes its temporary, and starts over.
  void closeAndForget();

  std::intptr_t handle_ = -1;
  std::string path_;       // the page's name; empty when it must not be removed
  std::string temporary_;  // the hidden name written under, when there is one
  bool unnamed_ = false;   // written without a name until close
  bool takeBack_ = false;  // a regular file, so it can be cut back
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool failed_ = false;
  long error_ = 0;  // the system's code of the first failure
  std::uint64_t written_ = 0;   // where the next write goes
  std::uint64_t reserved_ = 0;  // the size that reserve gave the page
  bool reserveTried_ = false;   // the size may then be past the writes
  bool reserveRefused_ = false; // the file system cannot: not asked again
};

/// True when `path` names an existing hidden entry that is not a directory
/// (on POSIX a dot name). Listings never yield those, yet creating a page
/// there would empty them.
bool isHiddenFile(std::string_view path);

/// Deletes the file at `path`; false when it could not be deleted.
bool removeFile(const std::string& path);

}  // namespace quorrin
