#include <exception>
#include <utility>

#include "system/quiet_thread.h"

namespace quorrin {

// The counts of quietThreadsStarted and quietThreadsRunning, kept beside
// the backends: the body counts itself out when it ends.
void countQuietThread();
void uncountQuietThread();
std::function<void()> countedBody(std::function<void()> body);

// Console control events run on a thread of the system's, so there is no
// signal to keep away from a thread here.
bool startQuietThread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(countedBody(std::move(body)));
  } catch (const std::exception&) {
    uncountQuietThread();
    return false;
  }
  countQuietThread();
  return true;
}

}  // namespace quorrin
