#include "page/encode_pipeline.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "files/input_file.h"
#include "files/output_file.h"
#include "page/piece_reader.h"
#include "system/byte_buffer.h"
#include "system/quiet_thread.h"

namespace quorrin {

namespace {

// One file a worker took. The worker fills it in and then hands it over by
// its count; the writer reads it only after that, and the entry is taken
// again only once the writer has handed back that it is done with the file.
//
// Workers allocate nothing: their memory is made up front, and the writer
// words what they found. (A thread that allocates gets an arena of its own
// from the C library: address space that a tight limit may not have.)
struct Record {
  InputFile input;  // closed by the time the writer reads its words
  ReadStatus failure = ReadStatus::Ok;
  bool fileSaid = false;
  std::size_t length = 0;
  bool whole = false;  // handed over open, its text to be placed by the writer
};

}  // namespace

struct EncodePipeline::Piece {
  std::uint64_t start = 0;  // where its text lies, counted over the ring's turns
  std::uint64_t end = 0;
  std::size_t count = 0;    // input bytes
  bool failed = false;
  bool whole = false;       // no text: it holds a place for a file handed over whole
};

// A worker and the writer share the counts below `mutex` and nothing else
// unlocked: each side works on its own copies and trades them under the lock
// only now and then (the worker once per file or piece it hands over, the
// writer once per batch of files it took), so neither waits on the other's
// lock file by file.
struct EncodePipeline::Worker {
  std::size_t id = 0;
  std::thread thread;

  // The worker's own.
  std::size_t taken = 0;  // files it took
  std::uint64_t used = 0; // ring text taken, counted over the turns
  std::size_t allocated = 0;  // pieces it gave room in the ring
  std::size_t made = 0;       // of those, pieces it made
  std::size_t seenFinished = 0;  // the writer's counts as last seen
  std::size_t seenConsumed = 0;
  std::uint64_t seenFreed = 0;

  // The writer's own.
  std::size_t done = 0;       // files it is done with
  std::size_t taking = 0;     // pieces it took
  std::uint64_t emptied = 0;  // ring text it is done with
  std::size_t seenReady = 0;  // the worker's counts as last seen
  std::size_t seenMade = 0;
  std::size_t lastDone = 0;   // its counts as last handed over
  std::uint64_t lastEmptied = 0;

  std::mutex mutex;
  std::condition_variable ready;  // the writer waits for a file or a piece
  std::condition_variable room;   // the worker waits for room
  bool writerWaits = false;
  bool workerWaits = false;
  bool stop = false;
  std::size_t published = 0;      // files whose record is filled in
  std::size_t produced = 0;       // pieces whose text is in place
  std::size_t finished = 0;       // files the writer is done with
  std::size_t consumed = 0;       // pieces the writer is done with
  std::uint64_t freed = 0;        // ring text the writer is done with
  // A waiting worker sleeps until the writer is done with half of what it
  // holds: one wake-up per batch of small files, not one per file. What it
  // waits for is all handed over, so the writer always gets there.
  enum class Need { Nothing, Record, Room };
  Need need = Need::Nothing;
  std::size_t needLength = 0;

  // Filled by the worker before it hands them over; read by the writer after.
  Record records[FILES_AHEAD];  // its j-th file in records[j % FILES_AHEAD]
  Piece pieces[PIECES];
  ByteBuffer text;  // the pieces' text one after another round a ring

  char* at(std::uint64_t offset) { return text.data() + offset % text.size(); }
  // Where a text of `length` bytes goes after `end`: never across the ring's end.
  std::uint64_t startFor(std::uint64_t end, std::size_t length) const {
    const std::uint64_t within = end % text.size();
    return within + length > text.size() ? end + (text.size() - within) : end;
  }
  bool roomFor(std::size_t length, std::size_t consumedCount, std::uint64_t freedText) const {
    return allocated - consumedCount < PIECES && startFor(used, length) + length - freedText <= text.size();
  }

  // Under the lock.
  bool workerCanGo() const {
    if (stop) return true;
    switch (need) {
      case Need::Record: return taken - finished <= FILES_AHEAD / 2;
      case Need::Room: return roomFor(needLength, consumed, freed) && allocated - consumed <= PIECES / 2;
      case Need::Nothing: break;
    }
    return true;
  }
  void tellWorker() {
    if (workerWaits && workerCanGo()) room.notify_one();
  }
  void tellWriter() {
    if (writerWaits && writerCanGo()) ready.notify_one();
  }
  // The worker, under the lock: takes in the writer's counts.
  void see() {
    seenFinished = finished;
    seenConsumed = consumed;
    seenFreed = freed;
  }
  // The worker: waits, all it made handed over, until `what` can go on.
  // False when the pipeline stops.
  bool waitFor(Need what, std::size_t length = 0) {
    std::unique_lock<std::mutex> lock(mutex);
    need = what;
    needLength = length;
    if (!workerCanGo()) {
      workerWaits = true;
      tellWriter();  // a writer waiting for a batch takes what there is
      room.wait(lock, [this] { return workerCanGo(); });
      workerWaits = false;
    }
    need = Need::Nothing;
    see();
    return !stop;
  }
  // The worker, under the lock: hands over files and pieces up to its counts.
  // False when the pipeline stops.
  bool handOver(std::size_t files) {
    std::lock_guard<std::mutex> lock(mutex);
    published = files;
    produced = made;
    see();
    tellWriter();
    return !stop;
  }
  // The writer waits for the worker's counts to reach these: all at once
  // after its batch of files, while `batching`, unless the worker stopped
  // making them; the pieces of a file one by one.
  std::size_t wantFiles = 0;
  std::size_t wantPieces = 0;
  bool batching = false;
  bool workerDone = false;

  // Under the lock.
  bool writerCanGo() const {
    if (published < wantFiles || produced < wantPieces) return false;
    if (!batching || workerWaits || workerDone || published >= wantFiles + FILES_BATCH - 1) return true;
    // A large file's pieces follow one by one anyway.
    return records[(wantFiles - 1) % FILES_AHEAD].length >= URI_PIECE;
  }
  // The writer: hands over what it is done with and takes in the worker's
  // counts, waiting until they reach `files` and `pieces`. A writer that
  // waits for files sleeps until a batch of them is there, or the worker
  // stopped making them, or a moment passed: a file held up in its read must
  // not hold back the report of those before it.
  void trade(std::size_t files, std::size_t pieces) {
    std::unique_lock<std::mutex> lock(mutex);
    finished = done;
    consumed = taking;
    freed = emptied;
    lastDone = done;
    lastEmptied = emptied;
    tellWorker();
    wantFiles = files;
    wantPieces = pieces;
    batching = files > 0;
    const auto look = [&] {
      seenReady = published;
      seenMade = produced;
      return writerCanGo();
    };
    if (!look()) {
      writerWaits = true;
      if (batching && !this->ready.wait_for(lock, BATCH_WAIT, look)) {
        batching = false;
        this->ready.wait(lock, look);
      } else if (!batching) {
        this->ready.wait(lock, look);
      }
      writerWaits = false;
    }
    wantFiles = 0;
    wantPieces = 0;
    batching = false;
  }
  static constexpr std::size_t FILES_BATCH = FILES_AHEAD / 4;
  static constexpr std::chrono::milliseconds BATCH_WAIT{1};
  // The writer: hands over now and then without waiting, so that a worker
  // is not kept waiting for room until the writer next needs it.
  void handBackSometimes() {
    if (done - lastDone >= FILES_AHEAD / 4 || emptied - lastEmptied >= text.size() / 3)
      trade(0, 0);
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
  return uriTextLength(count, hexMode_);
}

bool EncodePipeline::placeLargeFiles(unsigned helpers, int hexMode) {
  try {
    team_ = std::make_unique<PieceTeam>();
    if (team_->start(helpers, hexMode)) return true;
  } catch (const std::bad_alloc&) {
  }
  team_.reset();
  return false;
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

EncodePipeline::Piece* EncodePipeline::allocate(Worker& worker, std::size_t count) {
  const std::size_t textLength = textOf(count);
  if (!worker.roomFor(textLength, worker.seenConsumed, worker.seenFreed) &&
      !worker.waitFor(Worker::Need::Room, textLength))
    return nullptr;
  Piece& piece = worker.pieces[worker.allocated % PIECES];
  piece.start = worker.startFor(worker.used, textLength);
  piece.end = piece.start + textLength;
  piece.count = count;
  piece.failed = false;
  piece.whole = false;
  worker.used = piece.end;
  ++worker.allocated;
  return &piece;
}

bool EncodePipeline::produce(Worker& worker, InputFile& input, std::size_t files) {
  const std::size_t length = input.length();
  for (std::size_t done = 0; done < length;) {
    const std::size_t count = std::min(URI_PIECE, length - done);
    const bool final = done + count == length;
    Piece* const piece = allocate(worker, count);
    if (piece == nullptr) return false;
    const auto readPiece = [&input, final](char* into, std::size_t, std::size_t n, bool lastOfPiece) {
      return input.read(into, n, final && lastOfPiece) == ReadStatus::Ok;
    };
    piece->failed = !encodeInPlace(worker.at(piece->start), count, hexMode_, readPiece);
    ++worker.made;
    if (!worker.handOver(files)) return false;
    if (piece->failed) break;
    done += count;
  }
  return true;
}

bool EncodePipeline::produceReadingAhead(Worker& worker, InputFile& input, std::size_t files, bool& started) {
  const std::size_t length = input.length();
  const std::size_t pieces = (length + URI_PIECE - 1) / URI_PIECE;
  const auto countOf = [&](std::size_t i) { return std::min(URI_PIECE, length - i * URI_PIECE); };
  // The input goes to the back of its piece's text, where it is encoded in place.
  const auto post = [&](PieceReader& reader, const Piece& piece, std::size_t i) {
    reader.post(worker.at(piece.start) + textOf(piece.count) - piece.count, piece.count, i + 1 == pieces);
  };
  PieceReader reader(input);
  started = reader.start();
  if (!started) return true;
  Piece* current = allocate(worker, countOf(0));
  if (current == nullptr) return false;
  post(reader, *current, 0);
  const auto alreadyThere = [](char*, std::size_t, std::size_t, bool) { return true; };
  for (std::size_t i = 0; i < pieces; ++i) {
    Piece* following = nullptr;
    if (i + 1 < pieces) {
      following = allocate(worker, countOf(i + 1));
      if (following == nullptr) return false;
      post(reader, *following, i + 1);
    }
    const bool read = reader.wait(i);
    if (read) encodeInPlace(worker.at(current->start), current->count, hexMode_, alreadyThere);
    current->failed = !read;
    if (!read && following != nullptr) {
      // Room given to a piece that never comes is given back.
      --worker.allocated;
      worker.used = current->end;
    }
    ++worker.made;
    if (!worker.handOver(files)) return false;
    if (!read) break;
    current = following;
  }
  return true;
}

void EncodePipeline::run(Worker& worker) {
  const std::vector<std::string>& names = *names_;
  const std::size_t step = workers_.size();
  for (std::size_t index = worker.id; index < names.size(); index += step) {
    if (worker.taken - worker.seenFinished >= FILES_AHEAD && !worker.waitFor(Worker::Need::Record)) return;
    Record& record = worker.records[worker.taken % FILES_AHEAD];
    const std::size_t files = ++worker.taken;

    bool fileSaid = false;
    ReadStatus status = ReadStatus::NoMemory;
    try {
      status = openForEncoding(record.input, names[index], fileSaid);
    } catch (const std::bad_alloc&) {
      // Only a name with wildcards in it asks for memory here: its listing.
      record.input.close();
      fileSaid = false;
    }
    const std::size_t length = status == ReadStatus::Ok ? record.input.length() : 0;
    record.failure = status;
    record.fileSaid = fileSaid;
    record.length = length;
    record.whole = false;
    if (length == 0) {
      if (!worker.handOver(files)) return;
      continue;
    }
    if (team_ && length >= URI_READ_AHEAD_FROM) {
      // The writer's team reads it where it writes it. A piece's room in the
      // ring stands for it, so a worker holds only a few such files open.
      Piece* const place = allocate(worker, URI_PIECE);
      if (place == nullptr) return;
      place->whole = true;
      record.whole = true;
      ++worker.made;
      if (!worker.handOver(files)) return;
      continue;
    }
    // The record goes over with the file's first piece: a small file is one
    // hand-over.
    bool started = false;
    if (length >= URI_READ_AHEAD_FROM) {
      if (!produceReadingAhead(worker, record.input, files, started)) return;
      if (started) continue;
    }
    if (!produce(worker, record.input, files)) return;
  }
  std::lock_guard<std::mutex> lock(worker.mutex);
  worker.workerDone = true;
  worker.tellWriter();
}

bool EncodePipeline::next(const std::string& name, PlannedFile& file) {
  Worker& worker = *workers_[current_ % workers_.size()];
  worker.handBackSometimes();
  if (worker.seenReady <= worker.done) worker.trade(worker.done + 1, 0);
  const Record& record = worker.records[worker.done % FILES_AHEAD];
  file.failure = record.failure;
  file.length = record.length;
  try {
    if (file.failure != ReadStatus::Ok) {
      // Worded before the entry can be taken for another file.
      file.reason = failureWords(file.failure, record.fileSaid ? record.input.failureReason() : std::string());
      finish(worker);
      return false;
    }
    file.reason.clear();
    file.whole = record.whole;
    file.variable = variableNameFor(name);
    file.head = uriHead(name, hexMode_, mime_);
    return true;
  } catch (const std::bad_alloc&) {
    // The file's pieces still come; they are taken unwritten.
    skip(worker, file.length);
    finish(worker);
    file.failure = ReadStatus::NoMemory;
    file.reason = "Out of memory";  // fits the string's own room
    return false;
  }
}

const char* EncodePipeline::take(Worker& worker, std::size_t& count, bool& failed) {
  if (worker.seenMade <= worker.taking) worker.trade(0, worker.taking + 1);
  const Piece& piece = worker.pieces[worker.taking % PIECES];
  count = piece.count;
  failed = piece.failed;
  return worker.at(piece.start);
}

void EncodePipeline::release(Worker& worker) {
  const Piece& piece = worker.pieces[worker.taking % PIECES];
  worker.emptied = piece.end;
  ++worker.taking;
  worker.handBackSometimes();
}

void EncodePipeline::skip(Worker& worker, std::size_t length) {
  for (std::size_t left = length; left > 0;) {
    std::size_t count = 0;
    bool failed = false;
    take(worker, count, failed);
    const bool whole = worker.pieces[worker.taking % PIECES].whole;
    release(worker);
    left = failed || whole ? 0 : left - count;
  }
  worker.records[worker.done % FILES_AHEAD].input.close();
}

void EncodePipeline::finish(Worker& worker) {
  ++worker.done;
  ++current_;
  worker.handBackSometimes();
}

bool EncodePipeline::writeAt(OutputFile& page, std::uint64_t at, const UriProgress& progress, PlannedFile& file) {
  Worker& worker = *workers_[current_ % workers_.size()];
  Record& record = worker.records[worker.done % FILES_AHEAD];
  std::size_t count = 0;
  bool failed = false;
  take(worker, count, failed);  // the place it held in the ring
  const PieceTeam::Outcome outcome = team_->write(record.input, page, at, progress);
  const ReadStatus read = record.input.endReadsAt(outcome.read, outcome.readError);
  release(worker);
  // One thread looks at the file again with its last read, before that
  // piece goes to the page: a file changed meanwhile is left out even where
  // the last piece's write failed.
  if (outcome.pageError != 0 && !(outcome.atLast && read != ReadStatus::Ok)) {
    finish(worker);
    page.failWith(outcome.pageError);
    return false;
  }
  if (read != ReadStatus::Ok) return failedReading(worker, file);
  finish(worker);
  return true;
}

bool EncodePipeline::failedReading(Worker& worker, PlannedFile& file) {
  std::string system;
  try {
    // Worded before the entry can be taken for another file.
    system = worker.records[worker.done % FILES_AHEAD].input.failureReason();
  } catch (const std::bad_alloc&) {
    system.clear();
  }
  finish(worker);
  file.failure = ReadStatus::ReadFailed;
  file.reason = failureWords(ReadStatus::ReadFailed, std::move(system));
  return false;
}

bool EncodePipeline::write(const UriSink& sink, const UriProgress& progress, PlannedFile& file) {
  Worker& worker = *workers_[current_ % workers_.size()];
  const std::size_t length = file.length;
  // A refused piece fails the page: nothing more is taken from the workers.
  if (!sink(file.head)) return false;
  bool failed = false;
  for (std::size_t done = 0; done < length && !failed;) {
    std::size_t count = 0;
    const char* const text = take(worker, count, failed);
    if (!failed && !sink(std::string_view(text, textOf(count)))) return false;
    done += count;
    release(worker);
    if (!failed && progress) progress(done);
  }
  if (failed) return failedReading(worker, file);
  finish(worker);
  return true;
}

}  // namespace quorrin
