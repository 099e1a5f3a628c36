#pragma once
// The one handoff between the threads of a run: a queue of at most a fixed
// number of items, first in first out, under one lock. Every pair of threads
// that hands anything over (work, results, free buffers, permits) does it
// through one of these, so the only waits of the program's threads are the
// waits of put and take here, and every one of them ends with close or stop.

#include <condition_variable>
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "system/before_blocking.h"

namespace quorrin {

template <typename T>
class BoundedQueue {
 public:
  /// Room for `capacity` items (at least one). Its memory is taken here, so
  /// put never allocates.
  explicit BoundedQueue(std::size_t capacity) : items_(capacity == 0 ? 1 : capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  /// Adds `item`, waiting while the queue is full. False (and the item not
  /// taken) once the queue is closed or stopped.
  bool put(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool hooked = false;
    while (count_ == items_.size() && !closed_) wait(notFull_, lock, putters_, hooked);
    if (closed_) return false;
    push(std::move(item));
    if (count_ >= wanted_ || ((nudged_ || idle_) && count_ == 1)) wake(notEmpty_, takers_);
    return true;
  }

  /// Adds `item` when there is room now; never waits. False when the queue
  /// is full, closed or stopped.
  bool tryPut(T item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || count_ == items_.size()) return false;
    push(std::move(item));
    if (count_ >= wanted_ || ((nudged_ || idle_) && count_ == 1)) wake(notEmpty_, takers_);
    return true;
  }

  /// Takes the oldest item, waiting while there is none. False once the
  /// queue is closed and empty, or stopped.
  bool take(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool hooked = false;
    while (count_ == 0 && !closed_) wait(notEmpty_, lock, takers_, hooked);
    return pop(item);
  }

  /// Takes the oldest item when there is one now; never waits.
  bool tryTake(T& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pop(item);
  }

  /// Takes up to `most` of the oldest items into `items`, waiting while
  /// there are none, and while there are fewer than `atLeast` unless the
  /// queue was nudged or its putter is idle: a taker that waits for a batch
  /// is woken once, not once an item. The number taken; 0 only once the
  /// queue is closed and empty, or stopped. One taker at a time may wait for
  /// more than one item.
  std::size_t takeSome(T* items, std::size_t most, std::size_t atLeast) {
    std::unique_lock<std::mutex> lock(mutex_);
    atLeast = std::max<std::size_t>(1, std::min(atLeast, items_.size()));
    wanted_ = atLeast;
    bool hooked = false;
    while (!closed_ && (count_ == 0 || (count_ < atLeast && !nudged_ && !idle_))) wait(notEmpty_, lock, takers_, hooked);
    wanted_ = 1;
    nudged_ = false;
    std::size_t taken = 0;
    while (taken < most && pop(items[taken])) ++taken;
    return taken;
  }

  /// Wakes a taker that waits for a batch to take what there is now; one
  /// that comes to wait later takes what there is then.
  void nudge() {
    std::lock_guard<std::mutex> lock(mutex_);
    nudged_ = true;
    if (takers_ > 0) notEmpty_.notify_all();
  }

  /// While the putter is idle (waiting for something else than room here),
  /// a taker waits for no batch: what the putter handed over is all that
  /// comes for now, and it may be what the putter waits on.
  void idle(bool idle) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_ = idle;
    if (idle && takers_ > 0) notEmpty_.notify_all();
  }

  /// No more puts: takers get what is left, then false. Wakes every waiter.
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

  /// Ends the queue at once: what is left is dropped, and every put and take
  /// fails from now on. Wakes every waiter.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    stopped_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

 private:
  // The waiters are counted so that a hand-over nobody waits for costs no
  // wake-up call. Before a thread waits, what it holds back goes out: its
  // hook runs unlocked (it may take long), so the caller looks again before
  // it comes back to wait, this time for real.
  // `hooked`: the caller's own, false before its first wait.
  static void wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, std::size_t& waiters,
                   bool& hooked) {
    if (beforeBlockingHook != nullptr && !hooked) {
      lock.unlock();
      beforeBlocking();
      lock.lock();
      hooked = true;
      return;
    }
    hooked = false;
    ++waiters;
    condition.wait(lock);
    --waiters;
  }
  static void wake(std::condition_variable& condition, std::size_t waiters) {
    if (waiters > 0) condition.notify_one();
  }

  void push(T item) {
    items_[(first_ + count_) % items_.size()] = std::move(item);
    ++count_;
  }

  bool pop(T& item) {
    if (stopped_ || count_ == 0) return false;
    item = std::move(items_[first_]);
    first_ = (first_ + 1) % items_.size();
    --count_;
    wake(notFull_, putters_);
    return true;
  }

  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::vector<T> items_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::size_t takers_ = 0;   // waiting in take
  std::size_t putters_ = 0;  // waiting in put
  std::size_t wanted_ = 1;   // items a waiting taker waits for
  bool nudged_ = false;      // the next wait for a batch ends at once
  bool idle_ = false;        // no wait for a batch while the putter is idle
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace quorrin
