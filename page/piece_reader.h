#pragma once
// Reads a large file's pieces on a thread of its own, one piece ahead of the
// thread that encodes them, so that the copy out of the page cache and the
// encoding overlap.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "files/input_file.h"

namespace quorrin {

class PieceReader {
 public:
  explicit PieceReader(InputFile& input) : input_(input) {}
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;
  /// Stops the thread and waits for it.
  ~PieceReader() { stop(); }

  /// Starts the thread, with every signal blocked; false when it cannot.
  bool start();
  /// The next piece: `count` bytes into `into`, `last` for the file's last.
  /// At most two may be posted and not yet read.
  void post(char* into, std::size_t count, bool last);
  /// Waits for the `index`-th posted piece: false when it could not be read.
  bool wait(std::size_t index);
  /// Stops at the piece being read, if any, and waits for the thread.
  void stop();

 private:
  struct Job {
    char* into = nullptr;
    std::size_t count = 0;
    bool last = false;
  };

  void run();

  InputFile& input_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job jobs_[2];
  std::size_t posted_ = 0;
  std::size_t read_ = 0;
  bool failed_ = false;
  bool stop_ = false;
};

}  // namespace quorrin
