#pragma once
// How many more files this process may open now: its limit of open
// descriptors less those it holds.

namespace quorrin {

/// At least 0; a large number where the system sets no small limit.
unsigned freeDescriptors();

/// Gives the calling thread a table of descriptors of its own, a copy of the
/// process's, so that its opens and closes take no lock that other threads
/// wait on. A descriptor it opens after this is valid on it alone, and the
/// limit of open descriptors counts in its table alone. False where the
/// system has no such thing (or refused): the thread goes on in the shared
/// table.
bool takeOwnDescriptorTable();

}  // namespace quorrin
