#pragma once
// A large file's text made piece by piece by the writing thread and, where
// the plan gives them, helper threads at once. Each takes the next piece,
// reads it from its place in the file and encodes it; then the piece either
// goes to its place in the page, written there by the thread that made it
// (a page that takes writes at any place: every copy
// into the page is then of text still hot in the cache of the core that
// made it), or goes back to the writing thread, which hands the pieces on
// in order (any other page).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "encoding/data_uri.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "system/bounded_queue.h"
#include "system/byte_buffer.h"

namespace quorrin {

/// Receives a URI's text piece by piece, in order; false refuses the piece
/// and stops the file.
using UriSink = std::function<bool(std::string_view piece)>;
/// Told, after each piece went to the page, how many input bytes are in.
using UriProgress = std::function<void(std::size_t inputDone)>;

class PieceTeam {
 public:
  /// Where the pieces go.
  enum class Mode {
    Place,   ///< written at their place in the page, by whoever made them
    Stream,  ///< handed to a sink in order, by the writing thread
  };

  /// How the text of one file went.
  struct Outcome {
    ReadStatus read = ReadStatus::Ok;  ///< ReadFailed when a piece could not be read
    long readError = 0;                ///< the system's code for it; 0 when the file ended or grew
    long pageError = 0;                ///< Place: non-zero when a piece could not be written
    bool refused = false;              ///< Stream: the sink refused a piece
    bool atLast = false;               ///< the piece that failed is the file's last
  };

  /// Placed, a piece's text is about this long, and every piece but the
  /// first begins where the page crosses a multiple of the cut.
  static std::size_t placedPieceText(UriEncoding encoding);
  static std::size_t placedCut(UriEncoding encoding);

  /// Up to `helpers` threads besides the calling one, started (with every
  /// signal blocked) at the first file that has more than one piece.
  PieceTeam(Mode mode, UriEncoding encoding, unsigned helpers);
  PieceTeam(const PieceTeam&) = delete;
  PieceTeam& operator=(const PieceTeam&) = delete;
  /// Stops the helpers and waits for them.
  ~PieceTeam();

  /// The room for the calling thread's own pieces; false when there is no
  /// memory for it (nothing can be written then).
  bool ready();

  /// Writes the text of all of `input` (open, not read yet): in Place mode
  /// at `at` on `page`, in Stream mode to `sink`. `progress` is told on the
  /// calling thread, in order, after each piece that went well, in steps of
  /// URI_PIECE input bytes as one thread would tell it. The outcome is that
  /// of the first piece in the file's order that failed; nothing before it
  /// failed. In Place mode pieces after it may have been written: the
  /// caller cuts them off with the line. When `progress` or the sink throws,
  /// no piece more is taken and the exception leaves only once no other
  /// thread is at work on the file.
  Outcome write(const InputFile& input, const OutputFile* page, std::uint64_t at, const UriSink& sink,
                const UriProgress& progress);

  /// Helper threads running now.
  std::size_t helpers() const { return threads_.size(); }

 private:
  // Piece i's text, as offsets in the file's text, and the input it takes.
  struct Span {
    std::uint64_t textFrom = 0, textTo = 0;
    std::uint64_t inputFrom = 0, inputTo = 0;
  };
  // What a thread hands back of one piece, or of its share of a file.
  struct Result {
    enum Kind : unsigned char { Done, ReadFailed, WriteFailed, Left } kind = Done;
    std::size_t piece = 0;
    long error = 0;
    char* text = nullptr;  // Stream: the piece's text, in one of the team's buffers
    std::size_t length = 0;
  };
  // The file being written, as the helpers see it; set before they are
  // handed it, not changed until every one of them has left it.
  struct File {
    const InputFile* input = nullptr;
    const OutputFile* page = nullptr;
    std::uint64_t at = 0;
    std::uint64_t text = 0;
    std::size_t pieces = 0;
    bool oneAtATime = false;  // Place: the writes take the permit
  };

  Span spanOf(std::size_t i) const;
  std::uint64_t cutBefore(std::size_t i) const;
  std::size_t pieceCount(std::uint64_t at, std::uint64_t text) const;
  void startHelpers();
  void run(char* own, BoundedQueue<const File*>& jobs);
  // Takes the next piece with room for its text (`own` when placed; a
  // helper waits for room, the calling thread does not); false when there
  // is none to take. Reads, encodes and (Place) writes it.
  bool workOne(char* own, bool helper, Result& result);
  void workOn(std::size_t i, char* text, Result& result);

  const Mode mode_;
  const UriEncoding encoding_;
  const unsigned wantedHelpers_;
  std::size_t pieceText_ = 0;  // a piece's text, give or take a cut
  std::size_t cut_ = 0;        // Place: the writes begin on its multiples in the page
  std::size_t bufferText_ = 0;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::vector<ByteBuffer> buffers_;  // Place: one per member; Stream: two per member

  File file_;
  // Pieces are taken by count. Relaxed is enough for both counters: each
  // only decides which thread takes which piece and whether one is still
  // worth taking; the pieces' bytes and states are handed over through the
  // queues, whose lock orders them.
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> firstFailed_{0};  // a piece that failed; file_.pieces for none

  std::vector<std::unique_ptr<BoundedQueue<const File*>>> jobs_;  // one per helper
  std::unique_ptr<BoundedQueue<Result>> results_;                 // to the calling thread
  std::unique_ptr<BoundedQueue<char*>> free_;                     // Stream: buffers not in use
  BoundedQueue<char> writePermit_{1};                             // Place: held by the thread writing into the page
};

}  // namespace quorrin
