#pragma once
// What a page may use besides the writing thread: worked out once by the
// caller, from the processors and descriptors the run has, and handed down
// whole. Nothing in page/ asks the system for either.

namespace quorrin {

/// The threads a page may start (each only once it has work for it) and
/// the input files it may hold open at once.
struct PagePlan {
  /// Threads that open, read and encode the small files ahead of the
  /// writer; 0: the writer does it as it goes, and starts no thread.
  unsigned readers = 0;
  /// Threads besides the writer that read and encode a large file's pieces:
  /// on a page that takes writes at any place each writes its own there,
  /// elsewhere the writer hands them on in order; 0: the writer alone.
  unsigned pieceHelpers = 0;
  /// A full batch of a page that can be cut back is written on a thread of
  /// its own while the next one fills.
  bool batchThread = false;
  /// The page's space is set aside in steps ahead of its writes: cheaper
  /// writes on a large page, but on a small one the space given back at the
  /// end costs more than all its writes.
  bool spaceAhead = true;
};

}  // namespace quorrin
