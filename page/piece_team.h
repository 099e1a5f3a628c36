#pragma once
// A large file's text written straight into the page by several threads at
// once. Each takes the next piece, reads it from its place in the file,
// encodes it and writes the text at its place in the page: every copy into
// the page is then of text still hot in the cache of the core that made it,
// where one writing thread would copy text made on other cores.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "files/input_file.h"
#include "files/output_file.h"
#include "page/data_uri.h"
#include "system/byte_buffer.h"

namespace quorrin {

class PieceTeam {
 public:
  /// How the text of one file went.
  struct Outcome {
    ReadStatus read = ReadStatus::Ok;  ///< ReadFailed when a piece could not be read
    long readError = 0;                ///< the system's code for it; 0 when the file ended or grew
    long pageError = 0;                ///< non-zero when a piece could not be written
    bool atLast = false;               ///< the piece that failed is the file's last
  };

  PieceTeam() = default;
  PieceTeam(const PieceTeam&) = delete;
  PieceTeam& operator=(const PieceTeam&) = delete;
  /// Stops the threads and waits for them.
  ~PieceTeam();

  /// Starts up to `helpers` threads besides the calling one, with every
  /// signal blocked, each with room for a piece's text (`hexMode` as for
  /// the URI). False when none could start; the team is then not to be used.
  bool start(unsigned helpers, int hexMode);

  /// Writes the text of all of `input` (open, not read yet) at `at` on
  /// `page`, the calling thread working too. `progress` is told on the
  /// calling thread, in order, after each piece that went well, as the
  /// one-thread stream tells it. The outcome is that of the first piece in
  /// the file's order that failed; nothing before it failed. Pieces after it
  /// may have been written: the caller cuts them off with the line. When
  /// `progress` throws, the team stops taking pieces and the exception
  /// leaves only once no other thread is at work on the page.
  Outcome write(const InputFile& input, const OutputFile& page, std::uint64_t at, const UriProgress& progress);

 private:
  enum : unsigned char { Waiting, Done, ReadFailed, WriteFailed };
  struct PieceState {
    unsigned char state = Waiting;
    long error = 0;
  };

  // Piece i's text, as offsets in the file's text, and the input it takes.
  struct Span {
    std::uint64_t textFrom = 0, textTo = 0;
    std::uint64_t inputFrom = 0, inputTo = 0;
  };
  Span spanOf(std::size_t i) const;
  // Where piece i begins in the file's text: on a cut, but the first.
  std::uint64_t cutBefore(std::size_t i) const;

  void run(std::size_t member);
  // Takes pieces until there are none left (or one before them failed); one
  // piece, false when there was none to take.
  void work(std::size_t member);
  bool workOne(std::size_t member);
  // Reads, encodes and writes piece `i`.
  void workOn(std::size_t member, std::size_t i);
  std::size_t textOf(std::size_t count) const;

  int hexMode_ = 0;
  std::size_t pieceText_ = 0;  // a piece's text, give or take a cut
  std::size_t cut_ = 0;        // the writes begin on its multiples in the page
  std::vector<std::thread> threads_;
  std::vector<ByteBuffer> buffers_;  // one per member, the calling thread's first

  // The file being written; set by write before it wakes the helpers.
  const InputFile* input_ = nullptr;
  const OutputFile* page_ = nullptr;
  std::uint64_t at_ = 0;
  std::size_t pieces_ = 0;
  std::atomic<std::size_t> next_{0};        // the next piece to take
  std::atomic<std::size_t> firstFailed_{0};  // the earliest piece that failed; pieces_ for none
  std::vector<PieceState> states_;           // under mutex_

  std::mutex mutex_;
  std::condition_variable work_;     // helpers wait for a file
  std::condition_variable changed_;  // the caller waits for pieces and helpers
  std::uint64_t file_ = 0;           // files given out so far
  std::size_t busy_ = 0;             // helpers not done with the current file
  bool stop_ = false;
};

}  // namespace quorrin
