// The clean-up list on Windows: one console control handler, which runs the
// actions on the system's handler thread and ends the process. The handler
// and CleanUpHeld take turns under one lock; the handler keeps it, so that
// in the moments before the process ends the program's thread neither makes
// a name the actions would have removed nor gives up one they still remove.

#include <windows.h>

#include "system/termination.h"
#include "system/termination_handlers.h"

namespace quorrin {
namespace {

SRWLOCK turns = SRWLOCK_INIT;

BOOL WINAPI cleanUpOnControlEvent(DWORD event) {
  AcquireSRWLockExclusive(&turns);  // never released: the process is ending
  runCleanUpActions();
  // Ctrl-C and Ctrl-Break end with the status Windows gives an interrupted
  // program (as SIGINT does on POSIX); not ExitProcess, since the program's
  // own thread may hold a lock that exit handlers would wait for. Every
  // other event goes on to the default handler, which ends the process.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void installTerminationHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = SetConsoleCtrlHandler(cleanUpOnControlEvent, TRUE) != 0;
}

CleanUpHeld::CleanUpHeld() { AcquireSRWLockExclusive(&turns); }
CleanUpHeld::~CleanUpHeld() { ReleaseSRWLockExclusive(&turns); }

void setStopActions(CleanUpAction, CleanUpAction) {}
double secondsStopped() { return 0; }
void keepBrokenPipesFromKilling() {}
void keepFileSizeLimitFromKilling() {}

}  // namespace quorrin
