#pragma once
// What a thread does before it may block for long: wait for another thread,
// or start on something slow. Set per thread, so that output held back on
// one thread (the console's lines, batched off a terminal) goes out before
// that thread stops making progress, and no other thread is touched.

namespace quorrin {

/// True when it handed something over, which may have changed what the
/// caller waits for: the caller then looks again before it waits.
using BeforeBlocking = bool (*)();

/// The calling thread's hook; none by default.
inline thread_local BeforeBlocking beforeBlockingHook = nullptr;

/// Runs the calling thread's hook, if it has one: false when it has none or
/// it handed nothing over.
inline bool beforeBlocking() {
  const BeforeBlocking hook = beforeBlockingHook;
  return hook != nullptr && hook();
}

}  // namespace quorrin
