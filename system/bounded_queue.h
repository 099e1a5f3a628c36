#pragma once
// The one handoff between the threads of a run: a queue of at most a fixed
// number of items, first in first out, under one lock. Every pair of threads
// that hands anything over (work, results, free buffers, permits) does it
// through one of these, so the only waits of the program's threads are the
// waits of put and take here, and every one of them ends with close or stop.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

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
    while (count_ == items_.size() && !closed_) wait(notFull_, lock, putters_);
    if (closed_) return false;
    push(std::move(item));
    wake(notEmpty_, takers_);
    return true;
  }

  /// Adds `item` when there is room now; never waits. False when the queue
  /// is full, closed or stopped.
  bool tryPut(T item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || count_ == items_.size()) return false;
    push(std::move(item));
    wake(notEmpty_, takers_);
    return true;
  }

  /// Takes the oldest item, waiting while there is none. False once the
  /// queue is closed and empty, or stopped.
  bool take(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (count_ == 0 && !closed_) wait(notEmpty_, lock, takers_);
    return pop(item);
  }

  /// Takes the oldest item when there is one now; never waits.
  bool tryTake(T& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pop(item);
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
  // wake-up call.
  static void wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, std::size_t& waiters) {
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
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace quorrin
