#pragma once
// The publishing side of the file-system seam: the page created, written,
// cut back and given its name once whole; standard output set aside for a
// page written there; deleting. One backend per platform
// (output_file_posix.cpp, output_file_windows.cpp).

#include <cstdint>
#include <string>
#include <string_view>

#include "files/listing.h"

namespace quorrin {

/// Keeps the standard output for a page written there and points the
/// process's standard output at its standard error, so that whatever else
/// writes there (the console) goes to standard error. Called before the
/// console starts. False when that cannot be done.
bool setStandardOutputAside();

/// The identity of the file that takes a page written to standard output
/// (the one set aside, when it was); false when it has none (a closed one).
bool standardOutputIdentity(FileIdentity& identity);

/// The page being written (or the report). Writes are checked; a failure
/// sticks.
///
/// Where nothing of the page's name exists when it is created, or a regular
/// file does, the page is made without a name (or under a hidden temporary
/// name beside it) and only in close, once it is whole, gets that name or
/// takes the old file's place in one step: an interrupted, killed or failed
/// run never leaves part of a page under that name, and an old page stays
/// byte for byte until then. A name that is a link is published where its
/// chain of links ends, and the links stay. Anything else (a device, a FIFO,
/// or a link to one) is written through; a FIFO is opened at the first
/// write. A temporary name is removed when a terminating signal ends the run.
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
  /// True when the page's space up to `end` was set aside by reserve.
  bool setAsideTo(std::uint64_t end) const { return reserved_ >= end; }
  bool failed() const { return failed_; }
  /// The system's words for the first failure ("No space left on device");
  /// empty when nothing failed.
  std::string failureReason() const;

 private:
  bool fail(long error);
  /// Closes whatever page was open, removes its temporary, and starts over.
  void closeAndForget();
  /// Takes `fd` as the page's handle and learns whether it can be cut back.
  void adopt(int fd);
  /// Opens the FIFO that create left for the first write.
  bool openDeferred();
  /// Closes the hold on the old page.
  void letOldGo();
  /// Windows: creates the page over what is at `wide`, as it always was.
  bool writeThrough(const std::wstring& wide);

  std::intptr_t handle_ = -1;
  std::string path_;       // the page's name; empty when it must not be removed
  std::string temporary_;  // the hidden name written under, when there is one
  bool unnamed_ = false;   // written without a name until close
  bool replacing_ = false; // takes the place of the old page in close
  bool deferred_ = false;  // a FIFO, opened at the first write
  std::intptr_t old_ = -1; // POSIX: the old page, held so that no new file can take its identity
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

/// Deletes the old page that a page of `path` would replace: the regular
/// file at the end of its links (which stay); never anything else. False
/// when nothing was deleted.
bool removeReplaceable(const std::string& path);

/// True when a page of `first` and one of `second` would be one file: by
/// identity where either exists, else by where each would be made.
bool sameDestination(const std::string& first, const std::string& second);

}  // namespace quorrin
