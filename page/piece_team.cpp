#include "page/piece_team.h"

#include <algorithm>
#include <new>

#include "page/file_bytes.h"
#include "system/quiet_thread.h"

namespace quorrin {

namespace {

// Placed, each piece's write begins on a cut: the multiple of CUT just before
// where a piece of PIECE bytes of text would begin. The page cache takes
// writes that begin on a large boundary in large folios: Base64's cuts on
// every 512 KiB of the page took 8 files of 64 MiB in 111 ms against 132 ms
// for cuts on 4 KiB pages. Percent-hex keeps 4 KiB cuts: its pages are more
// than twice as large, and with large folios some runs took seconds on this
// machine kind, all in the page cache, where 4 KiB cuts never did. Each
// piece encodes the input groups its text touches: at most one group at each
// end is encoded twice.
constexpr std::size_t BASE64_PIECE = std::size_t{1} << 19;
constexpr std::size_t BASE64_CUT = BASE64_PIECE;
constexpr std::size_t HEX_PIECE = 3 * URI_PIECE;
constexpr std::size_t HEX_CUT = 4096;
// Streamed, a piece is URI_PIECE input bytes, as one thread reads them; each
// member has two buffers, so that a piece can be made while the one before
// it waits for the writer.
constexpr std::size_t STREAM_BUFFERS_EACH = 2;
// Results in flight to the calling thread: more than the members can have.
constexpr std::size_t RESULTS = 64;

}  // namespace

std::size_t PieceTeam::placedPieceText(UriEncoding encoding) {
  return encoding == UriEncoding::PercentHex ? HEX_PIECE : BASE64_PIECE;
}

std::size_t PieceTeam::placedCut(UriEncoding encoding) {
  return encoding == UriEncoding::PercentHex ? HEX_CUT : BASE64_CUT;
}

PieceTeam::PieceTeam(Mode mode, UriEncoding encoding, unsigned helpers)
    : mode_(mode), encoding_(encoding), wantedHelpers_(helpers) {
  writePermit_.put(0);  // free: nobody writes yet
  pieceText_ = placedPieceText(encoding);
  cut_ = placedCut(encoding);
  // Placed: a piece's text, a piece give or take a cut, and a group at each end.
  bufferText_ = mode == Mode::Place ? pieceText_ + (cut_ == pieceText_ ? 0 : cut_) + 2 * 4
                                    : uriTextLength(URI_PIECE, encoding);
}

PieceTeam::~PieceTeam() {
  for (const auto& jobs : jobs_) jobs->close();
  if (free_) free_->stop();
  for (std::thread& thread : threads_) thread.join();
}

bool PieceTeam::ready() {
  if (results_) return true;
  try {
    results_ = std::make_unique<BoundedQueue<Result>>(RESULTS);
    const std::size_t own = mode_ == Mode::Place ? 1 : STREAM_BUFFERS_EACH;
    const std::size_t most = own * (std::size_t{wantedHelpers_} + 1);
    buffers_.reserve(most);
    if (mode_ == Mode::Stream) free_ = std::make_unique<BoundedQueue<char*>>(most);
    for (std::size_t i = 0; i < own; ++i) {
      buffers_.emplace_back();
      if (!buffers_.back().resize(bufferText_)) throw std::bad_alloc();
      if (free_) free_->tryPut(buffers_.back().data());
    }
  } catch (const std::bad_alloc&) {
    results_.reset();
    free_.reset();
    buffers_.clear();
    return false;
  }
  return true;
}

void PieceTeam::startHelpers() {
  started_ = true;
  const std::size_t each = mode_ == Mode::Place ? 1 : STREAM_BUFFERS_EACH;
  for (unsigned h = 0; h < wantedHelpers_; ++h) {
    // A helper's room first; one without memory or a thread is one fewer.
    bool room = true;
    for (std::size_t i = 0; i < each && room; ++i) {
      buffers_.emplace_back();
      room = buffers_.back().resize(bufferText_);
    }
    if (!room) break;
    try {
      jobs_.push_back(std::make_unique<BoundedQueue<const File*>>(1));
    } catch (const std::bad_alloc&) {
      break;
    }
    std::thread thread;
    char* const own = mode_ == Mode::Place ? buffers_.back().data() : nullptr;
    BoundedQueue<const File*>* const jobs = jobs_.back().get();
    if (!startQuietThread(thread, [this, own, jobs] { run(own, *jobs); })) {
      jobs_.pop_back();
      break;
    }
    threads_.push_back(std::move(thread));
    if (free_)
      for (std::size_t i = 0; i < each; ++i) free_->tryPut(buffers_[buffers_.size() - each + i].data());
  }
}

std::uint64_t PieceTeam::cutBefore(std::size_t i) const {
  return i == 0 ? 0 : (file_.at + std::uint64_t{i} * pieceText_) / cut_ * cut_ - file_.at;
}

std::size_t PieceTeam::pieceCount(std::uint64_t at, std::uint64_t text) const {
  if (text == 0) return 0;
  if (mode_ == Mode::Stream) return static_cast<std::size_t>((file_.input->length() + URI_PIECE - 1) / URI_PIECE);
  // A piece begins on each cut within the text, the first at its start.
  const std::uint64_t pastLastCut = (at + text - 1) / cut_ * cut_ + cut_ - at;
  return static_cast<std::size_t>((pastLastCut + pieceText_ - 1) / pieceText_);
}

PieceTeam::Span PieceTeam::spanOf(std::size_t i) const {
  const std::uint64_t length = file_.input->length();
  Span span;
  if (mode_ == Mode::Stream) {
    span.inputFrom = std::uint64_t{i} * URI_PIECE;
    span.inputTo = std::min<std::uint64_t>(length, span.inputFrom + URI_PIECE);
    span.textFrom = uriTextLength(static_cast<std::size_t>(span.inputFrom), encoding_);
    span.textTo = i + 1 == file_.pieces ? file_.text : uriTextLength(static_cast<std::size_t>(span.inputTo), encoding_);
    return span;
  }
  const std::uint64_t from = cutBefore(i);
  const std::uint64_t to = i + 1 == file_.pieces ? file_.text : cutBefore(i + 1);
  // Text in groups of `unit` characters, each of `group` input bytes.
  const bool hex = encoding_ == UriEncoding::PercentHex;
  const std::uint64_t unit = hex ? 3 : 4;
  const std::uint64_t group = hex ? 1 : 3;
  span.textFrom = from;
  span.textTo = to;
  span.inputFrom = from / unit * group;
  span.inputTo = std::min<std::uint64_t>(length, (to + unit - 1) / unit * group);
  return span;
}

void PieceTeam::run(char* own, BoundedQueue<const File*>& jobs) {
  const File* file = nullptr;
  while (jobs.take(file)) {
    Result result;
    while (workOne(own, true, result)) results_->put(result);
    result.kind = Result::Left;
    results_->put(result);
  }
}

bool PieceTeam::workOne(char* own, bool helper, Result& result) {
  char* text = own;
  // A streamed piece is taken only with room for its text in hand: the
  // earliest piece not made is then always in someone's hands, never held
  // up by later ones that took every buffer. The calling thread never waits
  // for room: the room may be held by pieces only it can hand on.
  if (mode_ == Mode::Stream) {
    if (helper ? !free_->take(text) : !free_->tryTake(text)) return false;
  }
  const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);  // relaxed: only who takes which piece
  if (i >= file_.pieces || i > firstFailed_.load(std::memory_order_relaxed)) {  // a hint: a stale value costs a piece
    if (mode_ == Mode::Stream) free_->tryPut(text);
    return false;
  }
  workOn(i, text, result);
  return true;
}

void PieceTeam::workOn(std::size_t i, char* text, Result& result) {
  const Span span = spanOf(i);
  const std::size_t inputCount = static_cast<std::size_t>(span.inputTo - span.inputFrom);
  result = Result{};
  result.piece = i;
  if (encodePiece(*file_.input, span.inputFrom, inputCount, i + 1 == file_.pieces, encoding_, text, result.error) !=
      ReadStatus::Ok) {
    result.kind = Result::ReadFailed;
  } else {
    const std::size_t skip = static_cast<std::size_t>(span.textFrom - uriTextLength(static_cast<std::size_t>(span.inputFrom), encoding_));
    const std::size_t count = static_cast<std::size_t>(span.textTo - span.textFrom);
    if (mode_ == Mode::Place) {
      // The file system holds the page's lock for each write and lets the
      // thread that waits for it spin. Into space set aside a write is
      // short, and a permit's wake-ups cost more wall time than the spin
      // (a 512 MiB page on ext4: 1.25 to 1.4 times). A write that allocates
      // the page's memory as it goes (tmpfs) holds the lock long: there the
      // waiter sleeps for its turn, at 0.6 times the processor time of
      // spinning in the same wall time.
      char permit = 0;
      if (file_.oneAtATime) writePermit_.take(permit);
      const bool written =
          file_.page->writeAt(file_.at + span.textFrom, std::string_view(text + skip, count), result.error);
      if (file_.oneAtATime) writePermit_.put(permit);
      if (!written) result.kind = Result::WriteFailed;
    } else {
      result.text = text + skip;
      result.length = count;
    }
  }
  if (mode_ == Mode::Stream && result.kind != Result::Done) free_->tryPut(text);
  if (result.kind != Result::Done) {
    // Relaxed: the outcome is read from the results, not from this hint.
    std::size_t first = firstFailed_.load(std::memory_order_relaxed);
    while (i < first && !firstFailed_.compare_exchange_weak(first, i, std::memory_order_relaxed)) {
    }
  }
}

PieceTeam::Outcome PieceTeam::write(const InputFile& input, const OutputFile* page, std::uint64_t at,
                                    const UriSink& sink, const UriProgress& progress) {
  const std::size_t length = input.length();
  file_.input = &input;
  file_.page = page;
  file_.at = at;
  file_.text = uriTextLength(length, encoding_);
  file_.pieces = pieceCount(at, file_.text);
  file_.oneAtATime = page != nullptr && !page->setAsideTo(at + file_.text);
  // What became of each piece, as the results tell it; the calling thread's alone.
  std::vector<Result> pieces(file_.pieces);
  std::vector<bool> known(file_.pieces, false);
  if (!started_ && file_.pieces > 1) startHelpers();
  // Placed, the first piece is this thread's own: its progress is told as
  // soon as it is written, however the other threads are scheduled.
  const bool ownFirst = mode_ == Mode::Place && file_.pieces > 0;
  next_.store(ownFirst ? 1 : 0, std::memory_order_relaxed);  // relaxed: the jobs' queue hands it over
  firstFailed_.store(file_.pieces, std::memory_order_relaxed);  // as next_
  std::size_t busy = 0;
  const auto handOut = [&] {
    for (const auto& jobs : jobs_) busy += jobs->put(&file_) ? 1 : 0;
  };
  // Placed, the helpers join once this thread's first piece is written, so
  // that its progress is told before they can have read far ahead of it.
  if (!ownFirst) handOut();

  // Progress is told of the pieces done in order, up to the first not done,
  // in steps of URI_PIECE input bytes.
  std::size_t upTo = 0;  // pieces done (Stream: handed on) in order
  std::size_t toldInput = 0;
  const auto tell = [&] {
    const std::uint64_t done = upTo == file_.pieces ? length : spanOf(upTo).inputFrom;
    for (; toldInput < length && (toldInput + URI_PIECE <= done || done == length);) {
      toldInput = std::min(length, toldInput + URI_PIECE);
      if (progress) progress(toldInput);
    }
  };
  const auto record = [&](const Result& result) {
    if (result.kind == Result::Left) {
      --busy;
    } else {
      pieces[result.piece] = result;
      known[result.piece] = true;
    }
  };
  // No piece more is taken, and what was made but not handed on goes back
  // at once: a helper may be waiting for room to find that out.
  char* handing = nullptr;  // Stream: the text the sink is given
  const auto settle = [&] {
    // Relaxed: a helper that still takes a piece hands back its result all
    // the same, and every result is waited for below.
    firstFailed_.store(0, std::memory_order_relaxed);
    next_.store(file_.pieces, std::memory_order_relaxed);
    if (mode_ == Mode::Stream) {
      // The piece the sink was given when it threw is back once, with it.
      std::size_t from = upTo;
      if (handing != nullptr) {
        free_->tryPut(handing);
        ++from;
      }
      for (std::size_t i = from; i < file_.pieces; ++i)
        if (known[i] && pieces[i].kind == Result::Done) free_->tryPut(pieces[i].text);
    }
    Result result;
    while (busy > 0 && results_->take(result)) {
      record(result);
      if (mode_ == Mode::Stream && result.kind == Result::Done) free_->tryPut(result.text);
    }
  };

  Outcome outcome;
  bool failed = false;
  try {
    Result result;
    if (ownFirst) {
      workOn(0, buffers_[0].data(), result);
      record(result);
      handOut();
    }
    while (!failed && upTo < file_.pieces) {
      if (known[upTo]) {
        const Result& piece = pieces[upTo];
        if (piece.kind != Result::Done) {
          failed = true;
          break;
        }
        if (mode_ == Mode::Stream) {
          handing = piece.text;
          const bool taken = sink(std::string_view(piece.text, piece.length));
          handing = nullptr;
          free_->tryPut(piece.text);
          if (!taken) {
            outcome.refused = true;
            failed = true;
            ++upTo;  // its buffer is back already
            break;
          }
        }
        ++upTo;
        tell();
        continue;
      }
      // This thread makes a piece itself while it has nothing to hand on,
      // and waits for the others only when none is left to take.
      if (results_->tryTake(result)) {
        record(result);
      } else if (workOne(mode_ == Mode::Place ? buffers_[0].data() : nullptr, false, result)) {
        record(result);
      } else if (results_->take(result)) {
        record(result);
      }
    }
  } catch (...) {
    settle();
    throw;
  }
  settle();
  if (failed && !outcome.refused) {
    const Result& piece = pieces[upTo];
    outcome.atLast = upTo + 1 == file_.pieces;
    if (piece.kind == Result::ReadFailed) {
      outcome.read = ReadStatus::ReadFailed;
      outcome.readError = piece.error;
    } else {
      outcome.pageError = piece.error != 0 ? piece.error : 1;
    }
  }
  file_ = File{};
  return outcome;
}

}  // namespace quorrin
