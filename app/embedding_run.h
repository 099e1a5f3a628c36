#pragma once

namespace quorrin {

/// Confirms an existing output, collects the matching files and has the page
/// written. Returns the exit status, 0 or 1.
int runEmbedding();

}  // namespace quorrin
