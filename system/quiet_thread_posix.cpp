#include <pthread.h>
#include <signal.h>

#include <exception>
#include <utility>

#include "system/quiet_thread.h"

namespace quorrin {

// The counts of quietThreadsStarted and quietThreadsRunning, kept beside
// the backends: the body counts itself out when it ends.
void countQuietThread();
void uncountQuietThread();
std::function<void()> countedBody(std::function<void()> body);

bool startQuietThread(std::thread& thread, std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // The new thread inherits the mask in force when it is made.
  if (::pthread_sigmask(SIG_SETMASK, &all, &previous) != 0) return false;
  bool started = true;
  try {
    thread = std::thread(countedBody(std::move(body)));
  } catch (const std::exception&) {  // no thread (system_error), or no memory for it
    started = false;
    uncountQuietThread();
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (started) countQuietThread();
  return started;
}

}  // namespace quorrin
