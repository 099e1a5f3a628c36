#include "system/quiet_thread.h"

#include <atomic>

namespace quorrin {

namespace {

// Relaxed: a count to read once the threads counted have been joined.
std::atomic<std::size_t> started{0};

}  // namespace

void countQuietThread() { started.fetch_add(1, std::memory_order_relaxed); }

std::size_t quietThreadsStarted() { return started.load(std::memory_order_relaxed); }

}  // namespace quorrin
