#include "system/quiet_thread.h"

#include <atomic>
#include <utility>

namespace quorrin {

namespace {

// Relaxed: a count to read once the threads counted have been joined.
std::atomic<std::size_t> started{0};
std::atomic<std::size_t> running{0};

}  // namespace

std::function<void()> countedBody(std::function<void()> body) {
  running.fetch_add(1, std::memory_order_relaxed);
  return [body = std::move(body)] {
    body();
    running.fetch_sub(1, std::memory_order_relaxed);
  };
}

void countQuietThread() { started.fetch_add(1, std::memory_order_relaxed); }

void uncountQuietThread() { running.fetch_sub(1, std::memory_order_relaxed); }

std::size_t quietThreadsStarted() { return started.load(std::memory_order_relaxed); }

std::size_t quietThreadsRunning() { return running.load(std::memory_order_relaxed); }

}  // namespace quorrin
