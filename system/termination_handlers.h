#pragma once
// Between the portable list of clean-up actions and the backend that runs
// it: the signal handlers or the console control handler.

namespace quorrin {

/// Puts the backend's handlers in place; once, later calls change nothing.
/// Called from the program's thread only.
void installTerminationHandlers();

}  // namespace quorrin
