#include <windows.h>

#include "system/processor_count.h"

namespace quorrin {

unsigned usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  // A process confined to some processors of its group counts only those.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (DWORD_PTR bits = process; bits != 0; bits &= bits - 1) ++count;
    if (count > 0 && (active == 0 || count < active)) return count;
  }
  return active > 0 ? static_cast<unsigned>(active) : 1u;
}

}  // namespace quorrin
