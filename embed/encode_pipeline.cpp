#include "embed/encode_pipeline.h"

#include <algorithm>
#include <new>
#include <utility>

#include "embed/byte_buffer.h"
#include "embed/file_system.h"
#include "system/quiet_thread.h"

namespace quorrin {

namespace {

// One file a worker took. The worker fills it without the lock and sets
// `ready` under it; the writer reads it only after that, and the entry is
// taken again only once the writer is done with the file.
//
// Workers allocate nothing: their memory is made up front, and the writer
// words what they found. (A thread that allocates gets an arena of its own
// from the C library: address space that a tight limit may not have.)
struct Record {
  bool ready = false;
  InputFile input;  // closed by the time the writer reads its words
  ReadStatus failure = ReadStatus::Ok;
  bool fileSaid = false;
  std::size_t length = 0;
};

struct Piece {
  std::uint64_t start = 0;  // where its text lies, counted over the ring's turns
  std::uint64_t end = 0;
  std::size_t count = 0;    // input bytes
  bool failed = false;
};

}  // namespace

// Everything below `mutex` is shared between the worker and the writer.
struct EncodePipeline::Worker {
  std::size_t id = 0;
  std::thread thread;

  std::mutex mutex;
  std::condition_variable ready;  // the writer waits for a record or a piece
  std::condition_variable room;   // the worker waits for room
  bool writerWaits = false;
  bool workerWaits = false;
  bool stop = false;

  Record records[FILES_AHEAD];  // its j-th file in records[j % FILES_AHEAD]
  std::size_t taken = 0;        // files it took
  std::size_t finished = 0;     // of those, files the writer is done with

  // The text of its pieces one after another round a buffer a few pieces
  // long; [freed, used) is in flight.
  ByteBuffer text;
  std::uint64_t used = 0;
  std::uint64_t freed = 0;
  Piece pieces[PIECES];
  std::size_t produced = 0;
  std::size_t consumed = 0;

  char* at(std::uint64_t offset) { return text.data() + offset % text.size(); }
  // Where a text of `length` bytes goes: never across the buffer's end.
  std::uint64_t startFor(std::size_t length) const {
    const std::uint64_t within = used % text.size();
    return within + length > text.size() ? used + (text.size() - within) : used;
  }
  bool roomFor(std::size_t length) const {
    return produced - consumed < PIECES && startFor(length) + length - freed <= text.size();
  }
  // A worker that has to wait sleeps until the writer has taken half of what
  // it holds, and is woken only then: one wake-up per batch of small files,
  // not one per file. Whatever it waits for is in flight already, so the
  // writer, taking it, always gets there. The writer waits for one step only.
  // Every change is made and every wait predicate read under `mutex`.
  enum class Need { Nothing, Record, Room };
  Need need = Need::Nothing;
  std::size_t needLength = 0;  // the text it needs room for

  bool workerCanGo() const {
    if (stop) return true;
    switch (need) {
      case Need::Record: return taken - finished <= FILES_AHEAD / 2;
      case Need::Room:
        return roomFor(needLength) && produced - consumed <= PIECES / 2;
      case Need::Nothing: break;
    }
    return true;
  }
  void waitForWriter(std::unique_lock<std::mutex>& lock, Need what, std::size_t length = 0) {
    need = what;
    needLength = length;
    workerWaits = true;
    room.wait(lock, [this] { return workerCanGo(); });
    workerWaits = false;
    need = Need::Nothing;
  }
  template <typename Ready>
  void waitForWorker(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    writerWaits = true;
    this->ready.wait(lock, ready);
    writerWaits = false;
  }
  void tellWriter() {
    if (writerWaits) ready.notify_one();
  }
  void tellWorker() {
    if (workerWaits && workerCanGo()) room.notify_one();
  }
};

EncodePipeline::EncodePipeline() = default;

EncodePipeline::~EncodePipeline() {
  for (const auto& worker : workers_) {
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      worker->stop = true;
    }
    worker->room.notify_all();
  }
  for (const auto& worker : workers_)
    if (worker->thread.joinable()) worker->thread.join();
}

std::size_t EncodePipeline::textOf(std::size_t count) const {
  return hexMode_ != 0 ? percentHexLength(count) : base64Length(count);
}

bool EncodePipeline::start(const std::vector<std::string>& names, int hexMode, MimeTypes mime,
                           unsigned workers) {
  names_ = &names;
  hexMode_ = hexMode;
  mime_ = mime;
  // Every worker's memory first: the files are dealt out by the count.
  for (unsigned i = 0; i < workers; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->id = i;
    if (!worker->text.resize(RING_PIECES * textOf(URI_PIECE))) break;
    workers_.push_back(std::move(worker));
  }
  std::size_t started = 0;
  for (; started < workers_.size(); ++started) {
    Worker& worker = *workers_[started];
    if (!startQuietThread(worker.thread, [this, &worker] { run(worker); })) break;
  }
  if (started == workers_.size()) return !workers_.empty();
  // Fewer threads than workers dealt to: the files of the others would wait
  // for ever. None of them has opened a file yet past what it holds.
  for (std::size_t i = 0; i < started; ++i) {
    {
      std::lock_guard<std::mutex> lock(workers_[i]->mutex);
      workers_[i]->stop = true;
      workers_[i]->tellWorker();
    }
    workers_[i]->room.notify_all();
    workers_[i]->thread.join();
  }
  workers_.clear();
  return false;
}

void EncodePipeline::run(Worker& worker) {
  const std::vector<std::string>& names = *names_;
  const std::size_t step = workers_.size();
  std::unique_lock<std::mutex> lock(worker.mutex);
  for (std::size_t index = worker.id; index < names.size(); index += step) {
    if (worker.taken - worker.finished >= FILES_AHEAD) worker.waitForWriter(lock, Worker::Need::Record);
    if (worker.stop) return;
    Record& record = worker.records[worker.taken % FILES_AHEAD];
    ++worker.taken;
    record.ready = false;
    lock.unlock();

    bool fileSaid = false;
    const ReadStatus status = openForEncoding(record.input, names[index], fileSaid);
    const std::size_t length = status == ReadStatus::Ok ? record.input.length() : 0;

    lock.lock();
    record.failure = status;
    record.fileSaid = fileSaid;
    record.length = length;
    record.ready = true;
    worker.tellWriter();

    for (std::size_t done = 0; done < length;) {
      const std::size_t count = std::min(URI_PIECE, length - done);
      const bool final = done + count == length;
      if (!worker.roomFor(textOf(count))) worker.waitForWriter(lock, Worker::Need::Room, textOf(count));
      if (worker.stop) return;
      Piece& piece = worker.pieces[worker.produced % PIECES];
      piece.start = worker.startFor(textOf(count));
      piece.end = piece.start + textOf(count);
      piece.count = count;
      worker.used = piece.end;
      char* const text = worker.at(piece.start);
      lock.unlock();

      InputFile& input = record.input;
      const auto readPiece = [&input, final](char* into, std::size_t, std::size_t n, bool lastOfPiece) {
        return input.read(into, n, final && lastOfPiece) == ReadStatus::Ok;
      };
      const bool failed = !encodeInPlace(text, count, hexMode_, readPiece);

      lock.lock();
      piece.failed = failed;
      ++worker.produced;
      worker.tellWriter();
      if (failed) break;
      done += count;
    }
  }
}

bool EncodePipeline::next(const std::string& name, PlannedFile& file) {
  Worker& worker = *workers_[current_ % workers_.size()];
  std::unique_lock<std::mutex> lock(worker.mutex);
  Record& record = worker.records[worker.finished % FILES_AHEAD];
  worker.waitForWorker(lock, [&] { return worker.taken > worker.finished && record.ready; });
  file.failure = record.failure;
  file.length = record.length;
  try {
    if (file.failure != ReadStatus::Ok) {
      // Worded before the entry can be taken for another file.
      file.reason = failureWords(file.failure, record.fileSaid ? record.input.failureReason() : std::string());
      ++worker.finished;
      ++current_;
      worker.tellWorker();
      return false;
    }
    lock.unlock();
    file.reason.clear();
    file.variable = variableNameFor(name);
    file.head = uriHead(name, hexMode_, mime_);
    return true;
  } catch (const std::bad_alloc&) {
    if (!lock.owns_lock()) lock.lock();
    // The file's pieces still come; they are taken unwritten.
    std::size_t left = file.failure == ReadStatus::Ok ? file.length : 0;
    while (left > 0) {
      worker.waitForWorker(lock, [&] { return worker.produced != worker.consumed; });
      const Piece& piece = worker.pieces[worker.consumed % PIECES];
      const bool failed = piece.failed;
      left -= failed ? left : piece.count;
      worker.freed = piece.end;
      ++worker.consumed;
      worker.tellWorker();
    }
    ++worker.finished;
    ++current_;
    worker.tellWorker();
    file.failure = ReadStatus::NoMemory;
    file.reason = "Out of memory";  // fits the string's own room
    return false;
  }
}

bool EncodePipeline::write(const UriSink& sink, const UriProgress& progress, PlannedFile& file) {
  Worker& worker = *workers_[current_ % workers_.size()];
  std::unique_lock<std::mutex> lock(worker.mutex, std::defer_lock);
  const std::size_t length = file.length;
  // A refused piece fails the page: nothing more is taken from the workers.
  if (!sink(file.head)) return false;
  bool failed = false;
  for (std::size_t done = 0; done < length && !failed;) {
    lock.lock();
    worker.waitForWorker(lock, [&] { return worker.produced != worker.consumed; });
    const Piece& piece = worker.pieces[worker.consumed % PIECES];
    const char* const text = worker.at(piece.start);
    const std::size_t count = piece.count;
    const std::uint64_t end = piece.end;
    failed = piece.failed;
    lock.unlock();

    if (!failed && !sink(std::string_view(text, textOf(count)))) return false;
    done += count;

    lock.lock();
    worker.freed = end;
    ++worker.consumed;
    worker.tellWorker();
    lock.unlock();
    if (!failed && progress) progress(done);
  }
  std::string system;
  lock.lock();
  if (failed) {
    try {
      // Worded before the entry can be taken for another file.
      system = worker.records[worker.finished % FILES_AHEAD].input.failureReason();
    } catch (const std::bad_alloc&) {
      system.clear();
    }
  }
  ++worker.finished;
  ++current_;
  worker.tellWorker();
  lock.unlock();
  if (failed) {
    file.failure = ReadStatus::ReadFailed;
    file.reason = failureWords(ReadStatus::ReadFailed, std::move(system));
    return false;
  }
  return true;
}

}  // namespace quorrin
