#pragma once
// How many more files this process may open now: its limit of open
// descriptors less those it holds.

namespace quorrin {

/// At least 0; a large number where the system sets no small limit.
unsigned freeDescriptors();

}  // namespace quorrin
