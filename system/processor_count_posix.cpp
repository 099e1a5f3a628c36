/*
 * Counts the processors in the calling thread's affinity mask, or those online when the mask
 * cannot be read, and never answers less than 1.
 */
#include <sched.h>
#include <unistd.h>

#include "system/processor_count.h"

namespace quorrin {

unsigned usableProcessors() {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace quorrin
