/*
 * Passes pieces between two threads by running counts: post fills two slots in turn, run reads
 * them in that order, and wait compares its index with the count read.
 */
#include "page/piece_reader.h"

#include "system/quiet_thread.h"

namespace quorrin {

bool PieceReader::start() {
  return startQuietThread(thread_, [this] { run(); });
}

void PieceReader::post(char* into, std::size_t count, bool last) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Piece 2 reuses slot 0, so piece 0 must have been taken by then.
  Job& job = jobs_[posted_ % 2];
  job.into = into;
  job.count = count;
  job.last = last;
  ++posted_;
  changed_.notify_all();
}

bool PieceReader::wait(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return read_ > index || failed_; });
  // Pieces read before a later failure still return true.
  return read_ > index;
}

void PieceReader::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  // The destructor stops again, perhaps after a join or without a start.
  if (thread_.joinable()) thread_.join();
}

void PieceReader::run() {
  for (std::size_t index = 0;; ++index) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || posted_ > index; });
      if (stop_) return;
      job = jobs_[index % 2];
    }
    // Read outside the lock, so post and wait can go on meanwhile.
    const bool ok = input_.read(job.into, job.count, job.last) == ReadStatus::Ok;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ok) read_ = index + 1;
    else failed_ = true;
    changed_.notify_all();
    if (!ok || job.last) return;
  }
}

}  // namespace quorrin
