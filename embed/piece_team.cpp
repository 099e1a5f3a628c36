#include "embed/piece_team.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "system/quiet_thread.h"

namespace quorrin {

namespace {

// Pieces of the longest input there can be: under 4 GiB.
constexpr std::size_t MOST_PIECES = ((std::uint64_t{1} << 32) + URI_PIECE - 1) / URI_PIECE;

// The writes are cut where the page's memory pages are: a write that begins
// or ends within one costs the page cache a good deal more, and most of all
// where two threads write the two parts of one page. So each piece's write
// begins at the page boundary just before its text, with the end of the
// piece before it, encoded again from the input bytes it takes: at most
// MOST_BEFORE of them.
constexpr std::uint64_t PAGE = 4096;
constexpr std::size_t MOST_BEFORE = (PAGE + 3) / 4 * 3;

}  // namespace

PieceTeam::~PieceTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t PieceTeam::textOf(std::size_t count) const {
  return uriTextLength(count, hexMode_);
}

bool PieceTeam::start(unsigned helpers, int hexMode) {
  hexMode_ = hexMode;
  try {
    states_.resize(MOST_PIECES);
    buffers_.resize(std::size_t{helpers} + 1);
    threads_.reserve(helpers);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t members = 0;
  while (members < buffers_.size() && buffers_[members].resize(textOf(URI_PIECE + MOST_BEFORE))) ++members;
  buffers_.resize(members);
  for (std::size_t i = 1; i < members; ++i) {
    std::thread thread;
    if (!startQuietThread(thread, [this, i] { run(i); })) break;
    threads_.push_back(std::move(thread));
  }
  buffers_.resize(threads_.size() + 1);
  return !threads_.empty();
}

void PieceTeam::run(std::size_t member) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stop_ || file_ != seen; });
      if (stop_) return;
      seen = file_;
    }
    work(member);
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    changed_.notify_one();
  }
}

void PieceTeam::work(std::size_t member) {
  while (workOne(member)) {
  }
}

bool PieceTeam::workOne(std::size_t member) {
  const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
  if (i >= pieces_ || i > firstFailed_.load(std::memory_order_relaxed)) return false;
  workOn(member, i);
  return true;
}

void PieceTeam::workOn(std::size_t member, std::size_t i) {
  char* const text = buffers_[member].data();
  const std::size_t length = input_->length();
  const std::size_t pieceText = textOf(URI_PIECE);
  {
    const std::size_t count = std::min(URI_PIECE, length - i * URI_PIECE);
    // Where its text lies on the page, and how much of the text before it
    // goes with it: back to the page boundary, none for the first.
    const std::uint64_t textAt = at_ + std::uint64_t{i} * pieceText;
    const std::size_t before = i == 0 ? 0 : static_cast<std::size_t>(textAt % PAGE);
    const std::size_t after = i + 1 == pieces_ ? 0 : static_cast<std::size_t>((textAt + pieceText) % PAGE);
    // Input bytes that give at least `before` bytes of text, whole groups.
    const std::size_t extra = hexMode_ != 0 ? (before + 2) / 3 : (before + 3) / 4 * 3;
    const std::size_t inputCount = extra + count;
    const std::size_t textLength = textOf(inputCount);
    // The input goes to the back of the text, where it is encoded in place.
    long error = 0;
    unsigned char state = Done;
    if (input_->readAt(std::uint64_t{i} * URI_PIECE - extra, text + textLength - inputCount, inputCount,
                       i + 1 == pieces_, error) != ReadStatus::Ok) {
      state = ReadFailed;
    } else {
      encodeInPlace(text, inputCount, hexMode_, [](char*, std::size_t, std::size_t, bool) { return true; });
      const std::size_t from = textOf(extra) - before;
      if (!page_->writeAt(textAt - before, std::string_view(text + from, textLength - from - after), error))
        state = WriteFailed;
    }
    if (state != Done) {
      std::size_t first = firstFailed_.load(std::memory_order_relaxed);
      while (i < first && !firstFailed_.compare_exchange_weak(first, i, std::memory_order_relaxed)) {
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    states_[i] = PieceState{state, error};
    changed_.notify_one();
  }
}

PieceTeam::Outcome PieceTeam::write(const InputFile& input, const OutputFile& page, std::uint64_t at,
                                    const UriProgress& progress) {
  const std::size_t length = input.length();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ = &input;
    page_ = &page;
    at_ = at;
    pieces_ = (length + URI_PIECE - 1) / URI_PIECE;
    // The first piece is this thread's own: its progress is told as soon as
    // it is written, however the other threads are scheduled.
    next_.store(1, std::memory_order_relaxed);
    firstFailed_.store(pieces_, std::memory_order_relaxed);
    std::fill_n(states_.begin(), pieces_, PieceState{});
    busy_ = threads_.size();
    ++file_;
  }
  work_.notify_all();

  // Tells progress of the pieces done in order, up to the first not done:
  // on this thread, and not under the lock.
  std::size_t told = 0;
  const auto tell = [&](std::size_t upTo) {
    for (; told < upTo; ++told)
      if (progress) progress(std::min(length, (told + 1) * URI_PIECE));
  };
  const auto doneUpTo = [&] {
    std::size_t i = told;
    while (i < pieces_ && states_[i].state == Done) ++i;
    return i;
  };

  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  try {
    // This thread takes pieces too, and tells of those done between its own.
    if (pieces_ > 0) workOn(0, 0);
    do {
      lock.lock();
      const std::size_t upTo = doneUpTo();
      lock.unlock();
      tell(upTo);
    } while (workOne(0));
    lock.lock();
    for (;;) {
      const std::size_t upTo = doneUpTo();
      if (upTo > told) {
        lock.unlock();
        tell(upTo);
        lock.lock();
        continue;
      }
      if (busy_ == 0) break;
      changed_.wait(lock);
    }
  } catch (...) {
    // No piece more is taken, and none is in work when the caller goes on
    // to give the page up.
    if (!lock.owns_lock()) lock.lock();
    firstFailed_.store(0, std::memory_order_relaxed);
    next_.store(pieces_, std::memory_order_relaxed);
    changed_.wait(lock, [this] { return busy_ == 0; });
    input_ = nullptr;
    page_ = nullptr;
    throw;
  }
  Outcome outcome;
  if (told < pieces_) {
    // The first piece not done failed: every piece before it was done.
    const PieceState failed = states_[told];
    outcome.atLast = told + 1 == pieces_;
    if (failed.state == ReadFailed) {
      outcome.read = ReadStatus::ReadFailed;
      outcome.readError = failed.error;
    } else {
      outcome.pageError = failed.error != 0 ? failed.error : 1;
    }
  }
  input_ = nullptr;
  page_ = nullptr;
  return outcome;
}

}  // namespace quorrin
