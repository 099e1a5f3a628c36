#pragma once
// How the process ends when a terminating signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) or a Windows console event (Ctrl-C, Ctrl-Break, the console
// closed, logoff, shutdown) arrives: one list of clean-up actions that run
// first, by stage rather than by who registered first, so the files are
// seen to before the terminal is put back. After them the process ends by
// the signal itself (status 128 + its number in a shell), or on Windows
// with the status of an interrupted program for Ctrl-C and Ctrl-Break.
// A signal ignored by whoever started the process stays ignored.

namespace quorrin {

/// When an action runs among the others: every file action before the
/// terminal's restore, whatever the order of registration.
enum class CleanUpStage {
  Files,     ///< removing what must not outlive the run (a page's temporary)
  Terminal,  ///< putting the terminal back as it was found; last
};

/// An action run as the process ends. On POSIX it runs inside the signal
/// handler, so it may only make async-signal-safe calls and read what was
/// set before; on Windows it runs on the system's handler thread.
using CleanUpAction = void (*)();

/// Adds `action` to `stage` (once: a second registration changes nothing)
/// and puts the handlers in place on the first call. False when the list
/// is full.
bool addCleanUp(CleanUpStage stage, CleanUpAction action);
/// Takes `action` out of the list; harmless when it is not there.
void removeCleanUp(CleanUpAction action);
/// Runs every action in the list, stage by stage: what the handlers do
/// before the process ends. Async-signal-safe.
void runCleanUpActions();

/// While it lives, no clean-up runs in the middle of what the calling thread
/// does: on POSIX the terminating signals are held until it ends, on Windows
/// the handler waits for it. Creating a name that an action removes, and
/// giving it up, go under one, so an action never sees half of either.
class CleanUpHeld {
 public:
  CleanUpHeld();
  ~CleanUpHeld();
  CleanUpHeld(const CleanUpHeld&) = delete;
  CleanUpHeld& operator=(const CleanUpHeld&) = delete;

 private:
  bool taken_ = false;    // POSIX: the signals were held here
  unsigned wasHeld_ = 0;  // POSIX: which of them were held already before
};

/// What runs when the terminal stops the process (Ctrl-Z, SIGTSTP) and when
/// the process goes on after any stop (SIGCONT, as `fg` sends). Both run in
/// the signal handler, so they may only make async-signal-safe calls; the
/// process stops between them as it would without them. A SIGTSTP ignored
/// by whoever started the process stays ignored. Nothing happens where the
/// system has no such signals.
void setStopActions(CleanUpAction beforeStop, CleanUpAction afterContinue);
/// Seconds the process has spent stopped by the terminal (from Ctrl-Z to
/// `fg`) since it started, once stop actions are set; 0 where there are no
/// stops.
double secondsStopped();

/// Writing into a pipe whose reader is gone fails (EPIPE) instead of ending
/// the process. Nothing to do where there are no such signals.
void keepBrokenPipesFromKilling();
/// A write past the process's file-size limit fails (EFBIG) instead of
/// ending it; a handler someone else installed is left alone.
void keepFileSizeLimitFromKilling();

}  // namespace quorrin
