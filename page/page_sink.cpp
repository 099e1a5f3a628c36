#include "page/page_sink.h"

#include <algorithm>
#include <cstring>

#include "system/quiet_thread.h"

namespace quorrin {

PageSink::~PageSink() {
  settle();
  batches_.close();
  if (writer_.joinable()) writer_.join();
}

bool PageSink::settle() {
  if (handed_ && writer_.joinable()) {
    char done = 0;
    written_back_.take(done);
  }
  handed_ = false;
  return !file_.failed();
}

bool PageSink::add(std::string_view bytes) {
  if (holding_) {
    if (held_.size() + bytes.size() <= HOLD && held_.append(bytes)) return true;
    // Past the bound (or no memory to hold more): the line goes out now.
    holding_ = false;
    if (!put(held_.view())) return false;
    held_.clear();
  }
  return put(bytes);
}

bool PageSink::flush() {
  if (!settle()) return false;
  if (used_ == 0) return true;
  ahead(used_);
  const bool ok = file_.write(std::string_view(batch_, used_));
  written_ += used_;
  used_ = 0;
  return ok;
}

void PageSink::expect(std::uint64_t length) {
  if (!settle()) return;
  const std::uint64_t end = position() + length;
  if (end <= reservedTo_) return;
  reservedTo_ = end;
  file_.reserve(end);
}

void PageSink::beginLine() {
  lineStart_ = position();
  holding_ = !file_.canTakeBack();
}

bool PageSink::pass(std::uint64_t length) {
  written_ += length;
  return file_.moveTo(written_);
}

bool PageSink::endLine() {
  if (!holding_) return known();
  holding_ = false;
  const bool ok = put(held_.view());
  held_.clear();
  return ok;
}

bool PageSink::dropLine() {
  if (holding_) {
    holding_ = false;
    held_.clear();
    return !file_.failed();
  }
  if (!file_.canTakeBack()) return false;
  if (lineStart_ >= written_) {
    used_ = static_cast<std::size_t>(lineStart_ - written_);
    return known();
  }
  if (!settle()) return false;
  used_ = 0;
  written_ = lineStart_;
  reservedTo_ = std::min(reservedTo_, lineStart_);
  return file_.takeBack(lineStart_);
}

// The page's space is set aside a step ahead of the writes: a write into
// allocated space costs the file system less (a page of 20,000 files of
// 4 KiB took a tenth less time), and a step costs one call.
void PageSink::ahead(std::size_t count) {
  if (!spaceAhead_) return;
  const std::uint64_t end = written_ + count;
  if (end <= reservedTo_) return;
  reservedTo_ = end + RESERVE_STEP;
  file_.reserve(reservedTo_);
}

// Writes the first `count` bytes of the batch, on the writing thread where
// there is one (the page settled), and starts the next batch with the rest.
bool PageSink::writeBatch(std::size_t count) {
  if (!settle()) return false;
  ahead(count);
  if (!writerTried_ && file_.canTakeBack()) {
    writerTried_ = true;
    startQuietThread(writer_, [this] { run(); });
  }
  if (writer_.joinable()) {
    batches_.put(std::string_view(batch_, count));  // settled: the queue has room
  } else {
    // Written here, and its failure shown where it would be with the
    // thread: a failing page ends at the same line either way.
    file_.write(std::string_view(batch_, count));
  }
  handed_ = true;
  written_ += count;
  used_ -= count;
  if (!writer_.joinable()) {
    // Written already: the same batch goes on, and the other one's pages are
    // never touched (a small page's faults cost more than its writes).
    std::memmove(batch_, batch_ + count, used_);
    return true;
  }
  char* const next = batch_ == buffers_[0] ? buffers_[1] : buffers_[0];
  std::memcpy(next, batch_ + count, used_);
  batch_ = next;
  return true;
}

void PageSink::run() {
  std::string_view batch;
  while (batches_.take(batch)) {
    file_.write(batch);  // a failure sticks in the page
    written_back_.put(0);
  }
}

// Bytes from `position` to the next page boundary.
std::size_t PageSink::toBoundary(std::uint64_t position) {
  return static_cast<std::size_t>((PAGE - position % PAGE) % PAGE);
}

bool PageSink::put(std::string_view bytes) {
  if (used_ + bytes.size() <= BATCH) {
    bytes.copy(batch_ + used_, bytes.size());
    used_ += bytes.size();
    return true;
  }
  // The writes end on the page cache's page boundaries: a write that ends
  // within a page leaves the next one to begin there, which costs the
  // page cache a good deal more than whole pages.
  if (bytes.size() >= BATCH) {
    // The batch is topped up to a boundary, the whole pages of the piece
    // go straight through, and the rest starts the next batch.
    const std::size_t top = std::min(toBoundary(written_ + used_), bytes.size());
    bytes.copy(batch_ + used_, top);
    used_ += top;
    bytes.remove_prefix(top);
    if (!flush()) return false;
    const std::size_t whole = bytes.size() / PAGE * PAGE;
    ahead(whole);
    if (!file_.write(bytes.substr(0, whole))) return false;
    written_ += whole;
    bytes.remove_prefix(whole);
  } else {
    // Everything up to the batch's last boundary goes, the rest stays.
    const std::size_t within = static_cast<std::size_t>((written_ + used_) % PAGE);
    const std::size_t cut = used_ > within ? used_ - within : 0;
    if (cut == 0 ? !flush() : !writeBatch(cut)) return false;
  }
  bytes.copy(batch_ + used_, bytes.size());
  used_ += bytes.size();
  return true;
}

}  // namespace quorrin
