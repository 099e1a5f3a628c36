#pragma once
// Threads that never run a signal handler, so that the clean-up on a
// terminating signal always runs on the program's main thread, between its
// steps rather than inside a worker's.

#include <cstddef>
#include <functional>
#include <thread>

namespace quorrin {

/// Starts `body` on a thread of its own that takes no signal. False when no
/// thread can be had; the caller then does the work itself.
bool startQuietThread(std::thread& thread, std::function<void()> body);

/// Threads that startQuietThread has started in this process so far: every
/// thread of the program starts there, so the count is the census's to hold.
std::size_t quietThreadsStarted();
/// Of those, the ones whose body has not ended yet.
std::size_t quietThreadsRunning();

}  // namespace quorrin
