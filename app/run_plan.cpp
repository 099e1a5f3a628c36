#include "app/run_plan.h"

#include <algorithm>
#include <climits>

#include "files/name_list.h"
#include "system/descriptors.h"
#include "system/processor_count.h"

namespace quorrin {

namespace {

// Descriptors kept for what else a run opens while its inputs are open: the
// page's temporary name, the report, a listing of a wildcard name.
constexpr unsigned KEPT_DESCRIPTORS = 4;
// A small run: a file's opening and reading weighs as much as this many
// bytes of it, and below this much in all, threads cost more than they save
// (on all processors and on two, in Base64 and in percent-hex).
constexpr std::uint64_t FILE_WEIGHT = 16 * 1024;
constexpr std::uint64_t SMALL_RUN = 4 * 1024 * 1024;

// A reader holds two inputs open at most: a large one waiting for main and
// the one it opens.
constexpr unsigned READER_DESCRIPTORS = 2;

}  // namespace

RunPlan planRun(unsigned processors, unsigned descriptors, UriEncoding encoding) {
  RunPlan plan;
  plan.processors = std::max(processors, 1u);
  if (processors <= 1) return plan;
  plan.listingThreads = std::min(processors, 8u);
  // Small files' opens and reads gain up to six readers (100,000 files of
  // 100 bytes: a sixth less time than on five), past which the page's
  // writes and the directory's locks are the limit. Two processors get two:
  // main's share of small files is light, and one reader alone does their
  // system calls at one thread's pace (100,000 files of 100 bytes: 0.66 s
  // against 0.92 s). Percent-hex text takes more than twice the room of
  // Base64 in each reader's slots: five keep its peak under 32 MiB.
  const unsigned most = encoding == UriEncoding::PercentHex ? 5 : 6;
  unsigned readers = std::min(std::max(processors - 1, 2u), most);
  // A limit of descriptors too low for them all gets fewer readers, so that
  // no file fails for want of one; with none left main reads every file.
  const unsigned spare = descriptors > KEPT_DESCRIPTORS + 1 ? descriptors - KEPT_DESCRIPTORS - 1 : 0;
  readers = std::min(readers, spare / READER_DESCRIPTORS);
  plan.page.readers = readers;
  // Past two helpers besides main, a large file's writes mostly wait on one
  // another in the file system's lock (8 files of 64 MiB in percent-hex took
  // longer on four than on three). One helper on a regular page took three
  // quarters of the processor time, but a seventh more wall time on a quiet
  // machine (a 512 MiB Base64 page on ext4: 0.124 s against 0.110 s).
  plan.page.pieceHelpers = std::min(processors - 1, 2u);
  plan.page.batchThread = true;
  return plan;
}

RunPlan planThisRun(UriEncoding encoding) { return planRun(usableProcessors(), UINT_MAX, encoding); }

PagePlan planThisPage(const RunPlan& run, UriEncoding encoding, std::size_t files, std::uint64_t fileBytes) {
  const PagePlan fitted = planForInput(run.page, files, fileBytes);
  if (fitted.readers == 0) return fitted;
  return planForInput(planRun(run.processors, freeDescriptors(), encoding).page, files, fileBytes);
}

PagePlan planForInput(const PagePlan& plan, std::size_t files, std::uint64_t fileBytes) {
  PagePlan fitted = plan;
  if (fitted.readers > files) fitted.readers = static_cast<unsigned>(files);
  const bool known = fileBytes != NameList::UNKNOWN_BYTES;
  if (known && files < SMALL_RUN / FILE_WEIGHT && fileBytes < SMALL_RUN - files * FILE_WEIGHT) {
    fitted = PagePlan{};
    // Space set aside ahead and cut back at the end took a page of one small
    // file 0.8 ms longer on ext4, in the cut and in the old page's removal.
    fitted.spaceAhead = false;
  }
  return fitted;
}

std::size_t pageThreads(const PagePlan& plan, const PageShape& shape) {
  std::size_t threads = 1 + std::min<std::size_t>(plan.readers, shape.files);
  if (shape.anyLarge) threads += plan.pieceHelpers;
  if (plan.batchThread && shape.regularPage && shape.fullBatch) threads += 1;
  return threads;
}

}  // namespace quorrin
