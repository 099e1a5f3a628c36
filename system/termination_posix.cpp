// The clean-up list on POSIX: one handler for the terminating signals, which
// runs the actions and then ends the process by the same signal.

#include <pthread.h>
#include <signal.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "system/termination.h"
#include "system/termination_handlers.h"

namespace quorrin {
namespace {

constexpr int TERMINATING[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t terminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signo : TERMINATING) sigaddset(&set, signo);
  return set;
}

volatile std::sig_atomic_t cleaningUp = 0;

// Runs with every terminating signal held, this one included (no
// SA_NODEFER), so a second Ctrl-C cannot cut the clean-up short.
void cleanUpOnSignal(int signo) {
  if (!cleaningUp) {
    cleaningUp = 1;
    runCleanUpActions();
  }
  // The default action, delivered the moment the signal is let through
  // again: the process ends by the signal and the shell sees 128 + signo.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signo, &fallback, nullptr);
  ::raise(signo);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
}

}  // namespace

void installTerminationHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signo : TERMINATING) {
    struct sigaction current {};
    if (::sigaction(signo, nullptr, &current) != 0) continue;
    // A signal ignored by whoever started us stays ignored: it cannot end the run.
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = cleanUpOnSignal;
    action.sa_mask = terminatingSet();
    action.sa_flags = 0;
    ::sigaction(signo, &action, nullptr);
  }
}

CleanUpHeld::CleanUpHeld() {
  const sigset_t held = terminatingSet();
  sigset_t previous;
  if (::pthread_sigmask(SIG_BLOCK, &held, &previous) != 0) return;
  for (unsigned i = 0; i < sizeof TERMINATING / sizeof TERMINATING[0]; ++i) {
    if (sigismember(&previous, TERMINATING[i]) == 1) wasHeld_ |= 1u << i;
  }
  taken_ = true;
}

// A signal that came meanwhile is delivered here, once the work is whole.
CleanUpHeld::~CleanUpHeld() {
  if (!taken_) return;
  sigset_t release;
  sigemptyset(&release);
  for (unsigned i = 0; i < sizeof TERMINATING / sizeof TERMINATING[0]; ++i) {
    if ((wasHeld_ & (1u << i)) == 0) sigaddset(&release, TERMINATING[i]);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

namespace {

std::atomic<CleanUpAction> beforeStopAction{nullptr};
std::atomic<CleanUpAction> afterContinueAction{nullptr};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
std::atomic<std::int64_t> stoppedNanoseconds{0};

std::int64_t monotonicNanoseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs the action, then stops the process by the default action of the same
// signal, which is held here until it is let through; when the process goes
// on, this handler is put back for the next stop.
void stopOnSignal(int signo) {
  const int savedErrno = errno;
  if (const CleanUpAction action = beforeStopAction.load()) action();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  struct sigaction own {};
  ::sigaction(signo, &fallback, &own);
  ::raise(signo);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signo);
  const std::int64_t stoppedAt = monotonicNanoseconds();
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
  stoppedNanoseconds.fetch_add(monotonicNanoseconds() - stoppedAt);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(signo, &own, nullptr);
  errno = savedErrno;
}

void continueOnSignal(int) {
  const int savedErrno = errno;
  if (const CleanUpAction action = afterContinueAction.load()) action();
  errno = savedErrno;
}

}  // namespace

void setStopActions(CleanUpAction beforeStop, CleanUpAction afterContinue) {
  beforeStopAction.store(beforeStop);
  afterContinueAction.store(afterContinue);
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Restarted: a stop and a continue are no failure of any call; a wait in
  // poll returns early all the same, so the key wait sees the continue.
  action.sa_flags = SA_RESTART;
  struct sigaction current {};
  if (::sigaction(SIGTSTP, nullptr, &current) == 0 &&
      !((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)) {
    action.sa_handler = stopOnSignal;
    ::sigaction(SIGTSTP, &action, nullptr);
  }
  action.sa_handler = continueOnSignal;
  ::sigaction(SIGCONT, &action, nullptr);
}

double secondsStopped() { return static_cast<double>(stoppedNanoseconds.load()) / 1e9; }

void keepBrokenPipesFromKilling() { std::signal(SIGPIPE, SIG_IGN); }

void keepFileSizeLimitFromKilling() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
      current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

}  // namespace quorrin
