#include "system/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorrin {
namespace {

TEST(BoundedQueue, KeepsOrderAndItsBoundWithoutWaiting) {
  BoundedQueue<int> queue(2);
  int item = 0;
  EXPECT_FALSE(queue.tryTake(item));
  EXPECT_TRUE(queue.tryPut(1));
  EXPECT_TRUE(queue.put(2));
  EXPECT_FALSE(queue.tryPut(3));  // full
  ASSERT_TRUE(queue.tryTake(item));
  EXPECT_EQ(item, 1);
  EXPECT_TRUE(queue.tryPut(3));  // round the ring's end
  ASSERT_TRUE(queue.take(item));
  EXPECT_EQ(item, 2);
  ASSERT_TRUE(queue.take(item));
  EXPECT_EQ(item, 3);
  EXPECT_FALSE(queue.tryTake(item));
}

// The calling thread's hook runs before it waits, unlocked; what it hands
// over meanwhile is seen before the wait, which then never comes.
BoundedQueue<int>* hookTarget = nullptr;
int hookRuns = 0;
bool putFromHook() {
  ++hookRuns;
  return hookTarget->tryPut(5);
}

TEST(BoundedQueue, AThreadLooksAgainAfterItsHookBeforeItWaits) {
  BoundedQueue<int> queue(2);
  hookTarget = &queue;
  hookRuns = 0;
  beforeBlockingHook = putFromHook;
  int item = 0;
  EXPECT_TRUE(queue.take(item));
  EXPECT_EQ(item, 5);
  int items[2] = {};
  EXPECT_EQ(queue.takeSome(items, 2, 1), 1u);
  EXPECT_EQ(hookRuns, 2);
  ASSERT_TRUE(queue.tryPut(1));
  ASSERT_TRUE(queue.tryPut(2));
  // A full queue: the hook's put fails, and the put waits for a take.
  std::thread taker([&] {
    int taken = 0;
    queue.take(taken);
  });
  EXPECT_TRUE(queue.put(3));
  taker.join();
  beforeBlockingHook = nullptr;
  EXPECT_GE(hookRuns, 2);
}

TEST(BoundedQueue, CloseHandsOutWhatIsLeftAndStopDropsIt) {
  BoundedQueue<int> closed(4);
  ASSERT_TRUE(closed.put(7));
  closed.close();
  int item = 0;
  EXPECT_FALSE(closed.put(8));
  EXPECT_FALSE(closed.tryPut(8));
  ASSERT_TRUE(closed.take(item));
  EXPECT_EQ(item, 7);
  EXPECT_FALSE(closed.take(item));  // closed and empty: no wait

  BoundedQueue<int> stopped(4);
  ASSERT_TRUE(stopped.put(7));
  stopped.stop();
  EXPECT_FALSE(stopped.take(item));
  EXPECT_FALSE(stopped.tryTake(item));
  EXPECT_FALSE(stopped.put(8));
}

// Waiters on both sides are woken by a close: a taker of an empty queue and
// a putter of a full one, each on a thread of its own.
TEST(BoundedQueue, CloseWakesEveryWaiter) {
  for (const bool stop : {false, true}) {
    BoundedQueue<int> empty(1);
    BoundedQueue<int> full(1);
    ASSERT_TRUE(full.put(0));
    std::atomic<int> ended{0};
    std::thread taker([&] {
      int item = 0;
      EXPECT_FALSE(empty.take(item));
      ++ended;
    });
    std::thread putter([&] {
      EXPECT_FALSE(full.put(1));
      ++ended;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both are waiting by now, as a rule
    EXPECT_EQ(ended.load(), 0);
    if (stop) {
      empty.stop();
      full.stop();
    } else {
      empty.close();
      full.close();
    }
    taker.join();
    putter.join();
    EXPECT_EQ(ended.load(), 2);
  }
}

// A taker of a batch waits for all of it, or for what there is once a
// putter nudges it, but never comes back with nothing from an open queue.
TEST(BoundedQueue, ABatchIsTakenWholeOrAsItIsOnceNudged) {
  BoundedQueue<int> queue(8);
  int items[8] = {};
  ASSERT_TRUE(queue.put(1));
  ASSERT_TRUE(queue.put(2));
  std::atomic<std::size_t> taken{99};
  std::thread taker([&] { taken = queue.takeSome(items, 8, 4); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(taken.load(), 99u);  // two of four: still waiting
  ASSERT_TRUE(queue.put(3));
  ASSERT_TRUE(queue.put(4));
  taker.join();
  ASSERT_EQ(taken.load(), 4u);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[3], 4);

  // Nudged while empty: the taker still waits for one item, then takes it.
  taken = 99;
  std::thread nudged([&] { taken = queue.takeSome(items, 8, 4); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.nudge();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(taken.load(), 99u);
  ASSERT_TRUE(queue.put(5));
  nudged.join();
  ASSERT_EQ(taken.load(), 1u);
  EXPECT_EQ(items[0], 5);

  // Nudged with one there: it comes back with that one.
  ASSERT_TRUE(queue.put(6));
  queue.nudge();
  EXPECT_EQ(queue.takeSome(items, 8, 4), 1u);
  EXPECT_EQ(items[0], 6);
  queue.close();
  EXPECT_EQ(queue.takeSome(items, 8, 4), 0u);
}

// Several producers and one consumer through a queue much smaller than what
// passes: every item arrives once, each producer's in its own order.
TEST(BoundedQueue, PassesEveryItemOnceUnderContention) {
  constexpr int PRODUCERS = 4;
  constexpr int EACH = 20000;
  BoundedQueue<int> queue(3);
  std::vector<std::thread> producers;
  for (int p = 0; p < PRODUCERS; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < EACH; ++i) ASSERT_TRUE(queue.put(p * EACH + i));
    });
  }
  std::vector<int> last(PRODUCERS, -1);
  int item = 0;
  for (int n = 0; n < PRODUCERS * EACH; ++n) {
    ASSERT_TRUE(queue.take(item));
    const int p = item / EACH;
    EXPECT_GT(item % EACH, last[p]);
    last[p] = item % EACH;
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_FALSE(queue.tryTake(item));
  for (int p = 0; p < PRODUCERS; ++p) EXPECT_EQ(last[p], EACH - 1);
}

}  // namespace
}  // namespace quorrin
