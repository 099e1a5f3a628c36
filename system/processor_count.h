#pragma once
// How many processors this process may run on: the affinity mask, not the
// machine's count, so a run pinned to two cores sizes itself for two.

namespace quorrin {

/// At least 1.
unsigned usableProcessors();

}  // namespace quorrin
