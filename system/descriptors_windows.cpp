#include "system/descriptors.h"

namespace quorrin {

// Handles have no small per-process limit on Windows.
unsigned freeDescriptors() { return 1u << 20; }

// One table of handles per process.
bool takeOwnDescriptorTable() { return false; }

}  // namespace quorrin
