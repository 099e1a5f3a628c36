#pragma once
// The page's own writes: small pieces gathered into large writes that end
// on the page cache's page boundaries, and the line of a file that may have
// to come off the page again.
//
// Pieces, lines of small files included, are gathered into 512 KiB writes:
// the page cache's work per byte (allocating and adding its pages) falls
// with the size of the write, and a page of small files took a fifth less
// time than in 64 KiB writes. The whole pages of a piece that big (a whole
// piece of Base64 text, or more) go straight through. A failed write shows
// at the next piece that reaches the file, and the page is then removed.
//
// On a page that can be cut back, where the plan allows it, a full batch is
// written on a thread of its own while the next one fills: the page cache's
// work then overlaps the gathering (a page of 20,000 files of 4 KiB: a
// seventh less time). Its failure shows when the next batch is full, or
// wherever the page must be the caller's again (settle), and a batch written
// on this thread shows its failure there too, so that a failing page ends at
// the same line on any number of processors: the lines of up to two batches
// can have been reported by then, never a line of a page that is kept.
//
// A line that may have to come off the page again is opened with beginLine.
// A page that can be cut back gets it at once and cuts it off if need be; on
// one that cannot (a device, a pipe) the line is held back until it ends, and
// only a line longer than HOLD goes out before that, so memory stays flat.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "files/output_file.h"
#include "system/bounded_queue.h"
#include "system/byte_buffer.h"

namespace quorrin {

class PageSink {
 public:
  /// `background`: full batches may be written on a thread of their own;
  /// `spaceAhead`: the page's space is set aside a step ahead of the writes.
  PageSink(OutputFile& file, bool background, bool spaceAhead = true)
      : file_(file), writerTried_(!background), spaceAhead_(spaceAhead) {}
  PageSink(const PageSink&) = delete;
  PageSink& operator=(const PageSink&) = delete;
  /// Waits for the batch in flight and for the batch thread.
  ~PageSink();

  /// Waits for the write in flight, if any: the page is then this thread's
  /// alone again, to look at or to change. False when the page has failed.
  bool settle();
  /// Adds `bytes` to the page.
  bool add(std::string_view bytes);
  /// Writes out everything added.
  bool flush();
  /// The page's space set aside for the next `length` bytes, where that is
  /// cheap (OutputFile::reserve): a large line's writes then go into
  /// allocated space.
  void expect(std::uint64_t length);
  /// Bytes of the page so far, those not written yet included.
  std::uint64_t position() const { return written_ + used_ + held_.size(); }
  /// A line begins that may have to come off the page again.
  void beginLine();
  /// `length` bytes were written at position() on the file itself, past
  /// everything added: the page goes on after them. Only on a page that can
  /// be cut back, with nothing waiting to be written.
  bool pass(std::uint64_t length);
  /// The line is whole: what was held back goes out.
  bool endLine();
  /// Takes the line back off the page; false when that cannot be done (the
  /// page cannot be cut back and the line went out, or cutting failed).
  bool dropLine();

 private:
  static constexpr std::size_t BATCH = 512 * 1024;
  static constexpr std::uint64_t PAGE = 4096;
  static constexpr std::uint64_t RESERVE_STEP = 8 << 20;
  static constexpr std::size_t HOLD = 8 * 1024 * 1024;

  void ahead(std::size_t count);
  bool known() const { return handed_ || !file_.failed(); }
  bool writeBatch(std::size_t count);
  bool put(std::string_view bytes);
  static std::size_t toBoundary(std::uint64_t position);
  void run();

  OutputFile& file_;
  // Two batches, one filling while the other is written. Each holds a
  // batch, what was left past a boundary before it, and a top-up to one.
  char buffers_[2][BATCH + 2 * PAGE];
  char* batch_ = buffers_[0];
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t lineStart_ = 0;
  std::uint64_t reservedTo_ = 0;  // the page's space asked for so far
  bool holding_ = false;
  ByteBuffer held_;

  // The batch thread: it takes a batch, writes it, and hands back that it
  // is done; a failure sticks in the page.
  std::thread writer_;
  bool writerTried_;     // from the start where there must be none
  const bool spaceAhead_;
  bool handed_ = false;  // a batch went out and its outcome was not looked at
  BoundedQueue<std::string_view> batches_{1};
  BoundedQueue<char> written_back_{1};
};

}  // namespace quorrin
