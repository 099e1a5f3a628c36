#pragma once
// The files of a page read and encoded ahead on worker threads, piece by
// piece, and handed to the one writing thread in page order, so that the
// page's writes never wait on a read or an encoding.
//
// The files are dealt out in turn: worker w takes files w, w + n, w + 2n...
// and reads each one after another, so its pieces come out in page order and
// the writer, which always needs the earliest of them, can always go on.
// Memory is flat whatever the sizes and the count: each worker has a ring of
// text a few pieces long, which small files share, and opens only a bounded
// number of files ahead of the writer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "page/data_uri.h"
#include "page/piece_team.h"

namespace quorrin {

class EncodePipeline {
 public:
  /// Per worker: the text in flight, in whole pieces; the most pieces in
  /// flight; the most files read ahead of the writer (a worker that waits
  /// is woken once half of them are free).
  static constexpr std::size_t RING_PIECES = 3;
  static constexpr std::size_t PIECES = 256;
  static constexpr std::size_t FILES_AHEAD = 128;

  EncodePipeline();
  EncodePipeline(const EncodePipeline&) = delete;
  EncodePipeline& operator=(const EncodePipeline&) = delete;
  /// Stops the workers and waits for them.
  ~EncodePipeline();

  /// Starts up to `workers` threads, with every signal blocked, on `names`,
  /// which must outlive the pipeline. False when not even one could start
  /// (no thread, no memory); nothing runs then.
  bool start(const std::vector<std::string>& names, int hexMode, MimeTypes mime, unsigned workers);
  /// Has the large files' text written at its place in the page instead,
  /// by `helpers` threads and the writer together (writeAt), where they can
  /// start; called before start, with its `hexMode`. False when they could
  /// not.
  bool placeLargeFiles(unsigned helpers, int hexMode);

  /// The writer's side, one file after another in the order of `names`:
  /// waits until the next file has been opened and tells how (`file`); false
  /// when it was refused.
  bool next(const std::string& name, PlannedFile& file);
  /// Hands that file's pieces to `sink` in order, its head first. False when
  /// the file failed (`file.failure` then says how and `file.reason` why;
  /// the next file may follow) or the sink refused a piece (the page has
  /// failed: no file follows).
  bool write(const UriSink& sink, const UriProgress& progress, PlannedFile& file);
  /// For a file that `file.whole` marks: writes its text (without the head)
  /// at `at` on `page`, as write would hand it to a sink. A piece the page
  /// refused fails `page`.
  bool writeAt(OutputFile& page, std::uint64_t at, const UriProgress& progress, PlannedFile& file);

 private:
  struct Worker;
  struct Piece;

  void run(Worker& worker);
  // The worker's steps: room in its ring for a piece of `count` input bytes
  // (null when the pipeline stops); a file's pieces, read on this thread or
  // on a second one (`started` tells whether it ran). False when the
  // pipeline stops.
  Piece* allocate(Worker& worker, std::size_t count);
  bool produce(Worker& worker, InputFile& input, std::size_t files);
  bool produceReadingAhead(Worker& worker, InputFile& input, std::size_t files, bool& started);
  // The writer's steps on the worker that holds the current file.
  const char* take(Worker& worker, std::size_t& count, bool& failed);
  void release(Worker& worker);
  void skip(Worker& worker, std::size_t length);
  void finish(Worker& worker);
  // The current file failed in its reading: worded, done with; false.
  bool failedReading(Worker& worker, PlannedFile& file);
  std::size_t textOf(std::size_t count) const;

  const std::vector<std::string>* names_ = nullptr;
  int hexMode_ = 0;
  MimeTypes mime_ = MimeTypes::Classic;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::unique_ptr<PieceTeam> team_;  // when the large files are placed
  std::size_t current_ = 0;  // the file the writer is on
};

}  // namespace quorrin
