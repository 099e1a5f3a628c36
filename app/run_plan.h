#pragma once
// The run's plan: what it may use besides its main thread, worked out once
// here from the processors and descriptors the process has, and handed down
// as values. Below app/ nothing asks the system for either.
//
// The threads of a run (its census), for P usable processors:
//
//   main      always. Parses, prompts, lists, writes the page and reports
//             each file; every thread below hands its work to it, and the
//             object that starts one joins it before main goes on, so no
//             thread outlives the step that needed it. Main alone decides
//             the page's order and its failures.
//   listing   P > 1 and a listing with 1,024 names or more: up to
//             min(P, 8) - 1 helpers look at the entries of full blocks of
//             names (files/listing_posix.cpp). Started by the listing as
//             blocks fill, joined before it returns: never alive with the
//             page's threads below.
//   readers   P > 1 and an input past a small run's (below): R =
//             min(max(P - 1, 2), 6) (5 in percent-hex), at most one per file
//             and half the free descriptors. Each opens, reads and encodes
//             its share of the small files (files r, r + R, ...) and hands
//             them to main in page order (page/readers.cpp), in a table of
//             descriptors of its own on Linux: a large file it only looks
//             at, and main opens it again where its pieces are read. Started
//             with the page, joined when it is written or given up.
//   pieces    P > 1, an input past a small run's, and a file of more than
//             one piece (384 KiB): H = min(P - 1, 2) helpers read and
//             encode its pieces with main; on a regular page each writes its
//             own at their places, taking turns where the page's space was
//             not set aside (tmpfs), elsewhere main hands them on in order
//             (page/piece_team.cpp). Started at the first such file, joined
//             with the page.
//   batch     P > 1, an input past a small run's, and a regular page: one
//             thread writes a full batch of the page (512 KiB) while main
//             fills the next (page/page_sink.cpp). Started at the first full
//             batch, joined with the page.
//
// A small run starts none of the page's threads: fewer than 256 files whose
// lengths, with 16 KiB counted for each file, come under 4 MiB, as the
// listing saw them (names from a list are not looked at, and get threads).
// Starting threads and handing each file over costs it more than they save:
// one file of 100 bytes, ten of 100 kB or one of 1 MiB take about a fifth
// longer with them. On one processor main does everything and no thread
// starts either. At most 1 + R + H + 1 threads are alive at once (10 on six
// or more processors).
// Every hand-over between two threads goes through a BoundedQueue
// (system/bounded_queue.h), and every thread takes no signal
// (system/quiet_thread.h), so the clean-up of a terminating signal always
// runs on main.

#include <cstddef>
#include <cstdint>

#include "encoding/data_uri.h"
#include "page/page_plan.h"

namespace quorrin {

/// What a run may use: the page's plan and the listing's threads.
struct RunPlan {
  unsigned processors = 1;      ///< the processors it was planned for
  unsigned listingThreads = 1;  ///< the listing's threads, main among them
  PagePlan page;
};

/// The plan for `processors` usable processors and `descriptors` free ones,
/// for a page in `encoding`.
RunPlan planRun(unsigned processors, unsigned descriptors, UriEncoding encoding);

/// The plan for this process as it runs now, before its input is known: its
/// processors, and as if no descriptor were short (see planThisPage).
RunPlan planThisRun(UriEncoding encoding);

/// `plan` for a page of `files` files of `fileBytes` bytes in all
/// (NameList::UNKNOWN_BYTES when not known): no more readers than files, and
/// no thread at all for a small run.
PagePlan planForInput(const PagePlan& plan, std::size_t files, std::uint64_t fileBytes);

/// The page's plan of `run` once its input is known, as planForInput gives
/// it, under the descriptors free now; they are counted only where a reader
/// would start, as counting them costs a small run more than its listing.
PagePlan planThisPage(const RunPlan& run, UriEncoding encoding, std::size_t files, std::uint64_t fileBytes);

/// What a page's threads depend on besides the plan.
struct PageShape {
  std::size_t files = 0;       ///< names given to the page
  bool anyLarge = false;       ///< one of them has more than one piece
  bool regularPage = false;    ///< the page is a regular file
  bool fullBatch = false;      ///< the page's own writes fill a batch
};

/// The threads alive at most while a page of `shape` is written under
/// `plan`, main among them: the census above as a count.
std::size_t pageThreads(const PagePlan& plan, const PageShape& shape);

}  // namespace quorrin
