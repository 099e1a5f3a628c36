#include <exception>
#include <utility>

#include "system/quiet_thread.h"

namespace quorrin {

// The count of quietThreadsStarted, kept beside the backends.
void countQuietThread();

// Console control events run on a thread of the system's, so there is no
// signal to keep away from a thread here.
bool startQuietThread(std::thread& thread, std::function<void()> body) {
  try {
    thread = std::thread(std::move(body));
  } catch (const std::exception&) {
    return false;
  }
  countQuietThread();
  return true;
}

}  // namespace quorrin
