#include "page/file_source.h"

#include <new>
#include <utility>

#include "system/before_blocking.h"

namespace quorrin {

FileSource::FileSource(const NameList& names, UriEncoding encoding, MimeTypes mime,
                       const PagePlan& plan, bool placeable, std::uint64_t longestUri)
    : encoding_(encoding), mime_(mime), plan_(plan), placeable_(placeable), limit_{longestUri, encoding, mime} {
  // No more readers than files: one without a file would only start and end.
  const std::size_t readers = std::min<std::size_t>(plan.readers, names.size());
  if (readers == 0) return;
  try {
    readers_ = std::make_unique<Readers>(names, encoding, inputs_, limit_);
    if (!readers_->start(static_cast<unsigned>(readers))) readers_.reset();
  } catch (const std::bad_alloc&) {
    readers_.reset();  // each file is read when it is reached, as without readers
  }
}

FileSource::~FileSource() = default;

InputFile& FileSource::input() { return readerRead_ ? record_->input : own_; }

void FileSource::closeOwn() {
  own_.close();
  if (ownCounted_) inputs_.closed();
  ownCounted_ = false;
}

bool FileSource::next(const std::string& name, SourceFile& file) {
  file = SourceFile{};
  ReadStatus status = ReadStatus::Ok;
  bool fileSaid = false;
  readerRead_ = false;
  if (readers_) {
    record_ = readers_->next();
    if (record_ == nullptr) {
      file.failure = ReadStatus::NoMemory;
      file.reason = "Out of memory";
      return false;
    }
    readerRead_ = !record_->openAgain;
  }
  if (readerRead_) {
    status = record_->length == 0 ? record_->failure : ReadStatus::Ok;
    fileSaid = record_->fileSaid;
  } else {
    // Opened here, in the table the piece team reads in; beside readers, a
    // refused open waits for one of the page's inputs to close. An open and
    // a read may block for long (a large file, a slow disk): what this
    // thread holds back goes out first.
    beforeBlocking();
    status = openForEncoding(own_, name, fileSaid, readers_ ? &inputs_ : nullptr, limit_);
    ownCounted_ = readers_ && status == ReadStatus::Ok;
  }
  try {
    if (status != ReadStatus::Ok) {
      // Worded before the record can be taken for another file.
      file.failure = status;
      file.reason = failureWords(status, fileSaid ? input().failureReason() : std::string());
      if (readers_) readers_->done();
      return false;
    }
    file.length = input().length();
    file.head = uriHead(name, encoding_, mime_);
  } catch (const std::bad_alloc&) {
    if (readerRead_) record_->input.close();
    closeOwn();
    if (readers_) readers_->done();
    file.failure = ReadStatus::NoMemory;
    file.reason = "Out of memory";  // fits the string's own room
    return false;
  }
  // Placed where there are threads to share the pieces with; on the writer
  // alone the text goes through the page's own writes, as any other.
  file.placed = file.length > URI_PIECE && placeable_ && plan_.pieceHelpers > 0;
  return true;
}

bool FileSource::write(SourceFile& file, const UriSink& sink, OutputFile& page, std::uint64_t at,
                       const UriProgress& progress) {
  return file.length > URI_PIECE ? writeLarge(file, sink, page, at, progress) : writeSmall(file, sink, progress);
}

bool FileSource::failedReading(SourceFile& file, const InputFile& input) {
  std::string system;
  try {
    // Worded before the record can be taken for another file.
    system = input.failureReason();
  } catch (const std::bad_alloc&) {
    system.clear();
  }
  if (readers_) readers_->done();
  file.failure = ReadStatus::ReadFailed;
  file.reason = failureWords(ReadStatus::ReadFailed, std::move(system));
  return false;
}

bool FileSource::writeSmall(SourceFile& file, const UriSink& sink, const UriProgress& progress) {
  const char* text = nullptr;
  if (readerRead_) {
    if (record_->failure != ReadStatus::Ok) return failedReading(file, record_->input);
    text = record_->text;
  } else {
    if (!text_.resize(uriTextLength(file.length, encoding_))) {
      closeOwn();
      if (readers_) readers_->done();
      file.failure = ReadStatus::NoMemory;
      file.reason = "Out of memory";
      return false;
    }
    long error = 0;
    const ReadStatus read = encodePiece(own_, 0, file.length, true, encoding_, text_.data(), error);
    const ReadStatus ended = own_.endReadsAt(read, error);
    closeOwn();
    if (ended != ReadStatus::Ok) return failedReading(file, own_);
    text = text_.data();
  }
  const bool taken = sink(std::string_view(text, uriTextLength(file.length, encoding_)));
  if (readers_) readers_->done();
  if (taken && progress) progress(file.length);
  return taken;
}

bool FileSource::writeLarge(SourceFile& file, const UriSink& sink, OutputFile& page, std::uint64_t at,
                            const UriProgress& progress) {
  InputFile& large = input();
  if (!team_) {
    const PieceTeam::Mode mode = placeable_ && plan_.pieceHelpers > 0 ? PieceTeam::Mode::Place : PieceTeam::Mode::Stream;
    try {
      team_ = std::make_unique<PieceTeam>(mode, encoding_, plan_.pieceHelpers);
    } catch (const std::bad_alloc&) {
      team_.reset();
    }
  }
  if (!team_ || !team_->ready()) {
    closeOwn();
    if (readers_) readers_->done();
    file.failure = ReadStatus::NoMemory;
    file.reason = "Out of memory";
    return false;
  }
  const PieceTeam::Outcome outcome = team_->write(large, file.placed ? &page : nullptr, at, sink, progress);
  const ReadStatus read = large.endReadsAt(outcome.read, outcome.readError);
  closeOwn();
  // One thread looks at the file again with its last read, before that
  // piece goes to the page: a file changed meanwhile is left out even where
  // the last piece's write failed.
  if (outcome.pageError != 0 && !(outcome.atLast && read != ReadStatus::Ok)) {
    if (readers_) readers_->done();
    page.failWith(outcome.pageError);
    return false;
  }
  if (outcome.refused) {
    if (readers_) readers_->done();
    return false;
  }
  if (read != ReadStatus::Ok) return failedReading(file, large);
  if (readers_) readers_->done();
  return true;
}

}  // namespace quorrin
