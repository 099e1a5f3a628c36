#include "system/termination.h"

#include <atomic>

#include "system/termination_handlers.h"

namespace quorrin {
namespace {

// Fixed slots of lock-free atomics: a handler reads them at any moment, with
// no allocation and no lock, while the program's thread adds or removes one.
constexpr int STAGE_COUNT = 2;
constexpr int SLOTS_PER_STAGE = 8;
static_assert(std::atomic<CleanUpAction>::is_always_lock_free);
std::atomic<CleanUpAction> actions[STAGE_COUNT][SLOTS_PER_STAGE];

}  // namespace

bool addCleanUp(CleanUpStage stage, CleanUpAction action) {
  if (action == nullptr) return false;
  std::atomic<CleanUpAction>* slots = actions[static_cast<int>(stage)];
  bool added = false;
  for (int i = 0; i < SLOTS_PER_STAGE && !added; ++i) added = slots[i].load() == action;
  for (int i = 0; i < SLOTS_PER_STAGE && !added; ++i) {
    CleanUpAction empty = nullptr;
    added = slots[i].compare_exchange_strong(empty, action);
  }
  if (added) installTerminationHandlers();
  return added;
}

void removeCleanUp(CleanUpAction action) {
  for (auto& slots : actions) {
    for (auto& slot : slots) {
      CleanUpAction expected = action;
      slot.compare_exchange_strong(expected, nullptr);
    }
  }
}

void runCleanUpActions() {
  for (auto& slots : actions) {
    for (auto& slot : slots) {
      if (const CleanUpAction action = slot.load()) action();
    }
  }
}

}  // namespace quorrin
