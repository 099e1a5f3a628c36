#include "page/piece_team.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "system/quiet_thread.h"

namespace quorrin {

namespace {

// Each piece's write begins on a cut: the multiple of CUT just before where
// a piece of PIECE bytes of text would begin. The page cache takes writes
// that begin on a large boundary in large folios: Base64's cuts on every
// 512 KiB of the page took 8 files of 64 MiB in 111 ms against 132 ms for
// cuts on 4 KiB pages. Percent-hex keeps 4 KiB cuts: its pages are more than
// twice as large, and with large folios some runs took seconds on this
// machine kind, all in the page cache, where 4 KiB cuts never did. Each
// piece encodes the input groups its text touches: at most one group at each
// end is encoded twice.
constexpr std::size_t BASE64_PIECE = std::size_t{1} << 19;
constexpr std::size_t BASE64_CUT = BASE64_PIECE;
constexpr std::size_t HEX_PIECE = 3 * URI_PIECE;
constexpr std::size_t HEX_CUT = 4096;
constexpr std::uint64_t LONGEST_INPUT = std::uint64_t{1} << 32;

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

std::uint64_t PieceTeam::cutBefore(std::size_t i) const {
  return i == 0 ? 0 : (at_ + std::uint64_t{i} * pieceText_) / cut_ * cut_ - at_;
}

PieceTeam::Span PieceTeam::spanOf(std::size_t i) const {
  const std::uint64_t text = textOf(input_->length());
  const std::uint64_t from = cutBefore(i);
  const std::uint64_t to = i + 1 == pieces_ ? text : cutBefore(i + 1);
  // Text in groups of `unit` characters, each of `group` input bytes.
  const std::uint64_t unit = hexMode_ != 0 ? 3 : 4;
  const std::uint64_t group = hexMode_ != 0 ? 1 : 3;
  Span span;
  span.textFrom = from;
  span.textTo = to;
  span.inputFrom = from / unit * group;
  span.inputTo = std::min<std::uint64_t>(input_->length(), (to + unit - 1) / unit * group);
  return span;
}

bool PieceTeam::start(unsigned helpers, int hexMode) {
  hexMode_ = hexMode;
  pieceText_ = hexMode != 0 ? HEX_PIECE : BASE64_PIECE;
  cut_ = hexMode != 0 ? HEX_CUT : BASE64_CUT;
  const std::uint64_t longestText = hexMode != 0 ? LONGEST_INPUT * 3 : LONGEST_INPUT / 3 * 4 + 4;
  try {
    states_.resize(static_cast<std::size_t>(longestText / pieceText_ + 2));
    buffers_.resize(std::size_t{helpers} + 1);
    threads_.reserve(helpers);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A piece's text: a piece give or take a cut, and a group at each end.
  const std::size_t mostText = pieceText_ + (cut_ == pieceText_ ? 0 : cut_) + 2 * 4;
  std::size_t members = 0;
  while (members < buffers_.size() && buffers_[members].resize(mostText)) ++members;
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
  const Span span = spanOf(i);
  const std::size_t inputCount = static_cast<std::size_t>(span.inputTo - span.inputFrom);
  const std::size_t textLength = textOf(inputCount);
  // The input goes to the back of the text, where it is encoded in place.
  long error = 0;
  unsigned char state = Done;
  if (input_->readAt(span.inputFrom, text + textLength - inputCount, inputCount, i + 1 == pieces_, error) !=
      ReadStatus::Ok) {
    state = ReadFailed;
  } else {
    encodeInPlace(text, inputCount, hexMode_, [](char*, std::size_t, std::size_t, bool) { return true; });
    const std::size_t skip = static_cast<std::size_t>(span.textFrom - textOf(span.inputFrom));
    const std::size_t count = static_cast<std::size_t>(span.textTo - span.textFrom);
    if (!page_->writeAt(at_ + span.textFrom, std::string_view(text + skip, count), error)) state = WriteFailed;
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

PieceTeam::Outcome PieceTeam::write(const InputFile& input, const OutputFile& page, std::uint64_t at,
                                    const UriProgress& progress) {
  const std::size_t length = input.length();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ = &input;
    page_ = &page;
    at_ = at;
    // A piece begins on each cut within the text, the first at its start.
    const std::uint64_t text = textOf(length);
    const std::uint64_t pastLastCut = (at + text - 1) / cut_ * cut_ + cut_ - at;
    pieces_ = text == 0 ? 0 : static_cast<std::size_t>((pastLastCut + pieceText_ - 1) / pieceText_);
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
  // on this thread, and not under the lock. It is told of the input in
  // steps of URI_PIECE, as the one-thread stream tells it.
  std::size_t told = 0;
  std::size_t toldInput = 0;
  const auto tell = [&](std::size_t upTo) {
    const std::uint64_t done = upTo == pieces_ ? length : spanOf(upTo).inputFrom;
    told = upTo;
    for (; toldInput < length && (toldInput + URI_PIECE <= done || done == length);) {
      toldInput = std::min(length, toldInput + URI_PIECE);
      if (progress) progress(toldInput);
    }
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
