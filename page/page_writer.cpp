#include "page/page_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>

#include "files/output_file.h"
#include "system/byte_buffer.h"
#include "system/processor_count.h"
#include "system/quiet_thread.h"

namespace quorrin {

namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr std::uint64_t RESERVE_FROM = 1 << 20;

constexpr std::string_view IMAGE_HEAD =
    "<html>\r\n"
    "  <head>\r\n"
    "  </head>\r\n"
    "  <body>";
constexpr std::string_view IMAGE_LINE = "    <img alt=\"%\" src=\"%\" />";
constexpr std::string_view IMAGE_FOOT =
    "  </body>\r\n"
    "</html>";

constexpr std::string_view SCRIPT_HEAD =
    "<html>\r\n"
    "  <head>\r\n"
    "    <script type=\"text/javascript\">\r\n"
    "      <!--";
constexpr std::string_view SCRIPT_LINE = "      var % = \"%\";";
constexpr std::string_view SCRIPT_FOOT =
    "      //-->\r\n"
    "    </script>\r\n"
    "  </head>\r\n"
    "  <body>\r\n"
    "    <noscript>Your browser does not support JavaScript!</noscript>\r\n"
    "  </body>\r\n"
    "</html>";

static_assert(IMAGE_HEAD.size() == 37 && IMAGE_LINE.size() == 27 && IMAGE_FOOT.size() == 18);
static_assert(SCRIPT_HEAD.size() == 65 && SCRIPT_LINE.size() == 18 && SCRIPT_FOOT.size() == 135);

constexpr PageTexts IMAGE_TEXTS{IMAGE_HEAD, IMAGE_LINE, IMAGE_FOOT};
constexpr PageTexts SCRIPT_TEXTS{SCRIPT_HEAD, SCRIPT_LINE, SCRIPT_FOOT};

// Hands `sink` the pieces of the filled line in order: template text, the
// variable name at the first "%", the URI at every later one, which `uri`
// hands to the sink itself. Filling and writing share it, so the page never
// needs a copy of a URI.
template <typename Sink, typename Uri>
bool forEachLinePiece(std::string_view lineTemplate, std::string_view variableName, Uri&& uri, Sink&& sink) {
  bool first = true;
  for (;;) {
    const std::size_t mark = lineTemplate.find('%');
    if (!sink(lineTemplate.substr(0, mark))) return false;
    if (mark == std::string_view::npos) return true;
    if (!(first ? sink(variableName) : uri())) return false;
    first = false;
    lineTemplate.remove_prefix(mark + 1);
  }
}

// Gathers small pieces, lines of small files included, into 512 KiB writes:
// the page cache's work per byte (allocating and adding its pages) falls
// with the size of the write, and a page of small files took a fifth less
// time than in 64 KiB writes. The whole pages of a piece that big (a whole
// piece of Base64 text, or more) go straight through. A failed write shows
// at the next piece that reaches the file, and the page is then removed.
//
// On a page that can be cut back, with more than one processor, a full batch
// is written on a thread of its own while the next one fills: the page
// cache's work then overlaps the gathering (a page of 20,000 files of 4 KiB:
// a seventh less time). Its failure shows when the next batch is full, or
// wherever the page must be the caller's again (settle), and a batch written
// on this thread shows its failure there too, so that a failing page ends at
// the same line on any number of processors: the lines of up to two batches
// can have been reported by then, never a line of a page that is kept.
//
// A line that may have to come off the page again is opened with beginLine.
// A page that can be cut back gets it at once and cuts it off if need be; on
// one that cannot (a device, a pipe) the line is held back until it ends, and
// only a line longer than HOLD goes out before that, so memory stays flat.
class PageSink {
 public:
  /// `background`: full batches may be written on a thread of their own.
  PageSink(OutputFile& file, bool background) : file_(file), writerTried_(!background) {}
  PageSink(const PageSink&) = delete;
  PageSink& operator=(const PageSink&) = delete;
  ~PageSink() {
    settle();
    if (!writer_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    writer_.join();
  }

  /// Waits for the write in flight, if any: the page is then this thread's
  /// alone again, to look at or to change. False when the page has failed.
  bool settle() {
    if (handed_ && writer_.joinable()) {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return job_.empty(); });
    }
    handed_ = false;
    return !file_.failed();
  }

  bool add(std::string_view bytes) {
    if (holding_) {
      if (held_.size() + bytes.size() <= HOLD && held_.append(bytes)) return true;
      // Past the bound (or no memory to hold more): the line goes out now.
      holding_ = false;
      if (!put(held_.view())) return false;
      held_.clear();
    }
    return put(bytes);
  }

  bool flush() {
    if (!settle()) return false;
    if (used_ == 0) return true;
    ahead(used_);
    const bool ok = file_.write(std::string_view(batch_, used_));
    written_ += used_;
    used_ = 0;
    return ok;
  }

  /// The page's space set aside for the next `length` bytes, where that is
  /// cheap (OutputFile::reserve): a large line's writes then go into
  /// allocated space.
  void expect(std::uint64_t length) {
    if (!settle()) return;
    const std::uint64_t end = position() + length;
    if (end <= reservedTo_) return;
    reservedTo_ = end;
    file_.reserve(end);
  }

  /// Bytes of the page so far, those not written yet included.
  std::uint64_t position() const { return written_ + used_ + held_.size(); }

  void beginLine() {
    lineStart_ = position();
    holding_ = !file_.canTakeBack();
  }

  /// `length` bytes were written at position() on the file itself, past
  /// everything added: the page goes on after them. Only on a page that can
  /// be cut back, with nothing waiting to be written.
  bool pass(std::uint64_t length) {
    written_ += length;
    return file_.moveTo(written_);
  }

  /// The line is whole: what was held back goes out.
  bool endLine() {
    if (!holding_) return known();
    holding_ = false;
    const bool ok = put(held_.view());
    held_.clear();
    return ok;
  }

  /// Takes the line back off the page; false when that cannot be done (the
  /// page cannot be cut back and the line went out, or cutting failed).
  bool dropLine() {
    if (holding_) {
      holding_ = false;
      held_.clear();
      return !file_.failed();
    }
    if (!file_.canTakeBack()) return false;
    if (lineStart_ >= written_) {
      used_ = static_cast<std::size_t>(lineStart_ - written_);
      return known();
    }
    if (!settle()) return false;
    used_ = 0;
    written_ = lineStart_;
    reservedTo_ = std::min(reservedTo_, lineStart_);
    return file_.takeBack(lineStart_);
  }

 private:
  static constexpr std::size_t BATCH = 512 * 1024;
  static constexpr std::uint64_t PAGE = 4096;
  static constexpr std::uint64_t RESERVE_STEP = 8 << 20;
  static constexpr std::size_t HOLD = 8 * 1024 * 1024;

  // The page's space is set aside a step ahead of the writes: a write into
  // allocated space costs the file system less (a page of 20,000 files of
  // 4 KiB took a tenth less time), and a step costs one call.
  void ahead(std::size_t count) {
    const std::uint64_t end = written_ + count;
    if (end <= reservedTo_) return;
    reservedTo_ = end + RESERVE_STEP;
    file_.reserve(reservedTo_);
  }

  // The page has not failed as far as can be known without waiting.
  bool known() const { return handed_ || !file_.failed(); }

  // Writes the first `count` bytes of the batch, on the writing thread where
  // there is one (the page settled), and starts the next batch with the rest.
  bool writeBatch(std::size_t count) {
    if (!settle()) return false;
    ahead(count);
    if (!writerTried_ && file_.canTakeBack()) {
      writerTried_ = true;
      startQuietThread(writer_, [this] { run(); });
    }
    if (writer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::string_view(batch_, count);
      }
      work_.notify_one();
    } else {
      // Written here, and its failure shown where it would be with the
      // thread: a failing page ends at the same line either way.
      file_.write(std::string_view(batch_, count));
    }
    handed_ = true;
    written_ += count;
    used_ -= count;
    char* const next = batch_ == buffers_[0] ? buffers_[1] : buffers_[0];
    std::memcpy(next, batch_ + count, used_);
    batch_ = next;
    return true;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || !job_.empty(); });
      if (job_.empty()) return;
      const std::string_view job = job_;
      lock.unlock();
      file_.write(job);  // a failure sticks in the page
      lock.lock();
      job_ = {};
      done_.notify_one();
    }
  }

  // Bytes from `position` to the next page boundary.
  static std::size_t toBoundary(std::uint64_t position) {
    return static_cast<std::size_t>((PAGE - position % PAGE) % PAGE);
  }

  bool put(std::string_view bytes) {
    if (used_ + bytes.size() <= BATCH) {
      bytes.copy(batch_ + used_, bytes.size());
      used_ += bytes.size();
      return true;
    }
    // The writes end on the page cache's page boundaries: a write that ends
    // within a page leaves the next one to begin there, which costs the
    // page cache a good deal more than whole pages.
    if (bytes.size() >= BATCH) {
      // The batch is topped up to a boundary, the whole pages of the piece
      // go straight through, and the rest starts the next batch.
      const std::size_t top = std::min(toBoundary(written_ + used_), bytes.size());
      bytes.copy(batch_ + used_, top);
      used_ += top;
      bytes.remove_prefix(top);
      if (!flush()) return false;
      const std::size_t whole = bytes.size() / PAGE * PAGE;
      ahead(whole);
      if (!file_.write(bytes.substr(0, whole))) return false;
      written_ += whole;
      bytes.remove_prefix(whole);
    } else {
      // Everything up to the batch's last boundary goes, the rest stays.
      const std::size_t within = static_cast<std::size_t>((written_ + used_) % PAGE);
      const std::size_t cut = used_ > within ? used_ - within : 0;
      if (cut == 0 ? !flush() : !writeBatch(cut)) return false;
    }
    bytes.copy(batch_ + used_, bytes.size());
    used_ += bytes.size();
    return true;
  }

  OutputFile& file_;
  // Two batches, one filling while the other is written. Each holds a
  // batch, what was left past a boundary before it, and a top-up to one.
  char buffers_[2][BATCH + 2 * PAGE];
  char* batch_ = buffers_[0];
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t lineStart_ = 0;
  std::uint64_t reservedTo_ = 0;  // the page's space asked for so far
  bool holding_ = false;
  ByteBuffer held_;

  // The writing thread and the batch it writes (empty when none).
  std::thread writer_;
  bool writerTried_;  // from the start where there must be none
  bool handed_ = false;  // a batch went out and its outcome was not looked at
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::string_view job_;
  bool stop_ = false;
};

// Variable names of the JavaScript form already given out in this page; a
// name met again gets the smallest decimal suffix from 2 up that is still free.
class VariableNames {
 public:
  std::string unique(const std::string& name) const {
    if (used_.count(name) == 0) return name;
    std::string candidate;
    for (unsigned long suffix = 2;; ++suffix) {
      candidate = name + std::to_string(suffix);
      if (used_.count(candidate) == 0) return candidate;
    }
  }
  void take(const std::string& name) { used_.insert(name); }

 private:
  std::unordered_set<std::string> used_;
};

// Threads reading ahead besides this one, which writes. One processor: this
// thread does it all. More: one fewer than the processors, up to a few;
// small files' opens and reads gain up to six (100,000 files of 100 bytes: a
// sixth less time than on five), past which the page's writes and the
// directory's locks are the limit. Two processors get two: the writer's
// share of small files is light, and one worker alone does their system
// calls at one thread's pace (100,000 files of 100 bytes: 0.66 s against
// 0.92 s). Percent-hex text takes more than twice the room of Base64 in
// each thread's ring: five keep its peak under 32 MiB.
unsigned encodingWorkers(unsigned processors, bool hex) {
  const unsigned most = hex ? 5 : 6;
  if (processors <= 1) return 0;
  return std::min(std::max(processors - 1, 2u), most);
}

// Threads besides the writer that write a large file's text into the page:
// one fewer than the processors, and past two they mostly wait on one
// another in the file system's lock (8 files of 64 MiB in percent-hex took
// longer on four than on three).
unsigned placingHelpers(unsigned processors) { return std::min(processors - 1, 2u); }

}  // namespace

const PageTexts& pageTexts(PageForm form) {
  switch (form) {
    case PageForm::JavaScript:
      return SCRIPT_TEXTS;
    case PageForm::Images:
      break;
  }
  return IMAGE_TEXTS;
}

std::string fillTemplate(std::string_view lineTemplate, const EmbeddedFile& file) {
  std::string line;
  try {
    const auto append = [&line](std::string_view piece) {
      line += piece;
      return true;
    };
    forEachLinePiece(lineTemplate, file.variableName, [&] { return append(file.dataUri.view()); }, append);
  } catch (const std::bad_alloc&) {
    line.clear();
  }
  return line;
}

PageStatus writePage(const std::string& outputPath, const std::vector<std::string>& names,
                     const PageOptions& options, const FileReport& report, std::string* failureReason,
                     const FileProgress& progress) {
  const bool javaScript = options.form == PageForm::JavaScript;
  const PageTexts& texts = pageTexts(options.form);
  const int hexMode = options.hex ? 1 : 0;

  OutputFile page;
  const auto reason = [&page, failureReason](const std::string& fallback) {
    if (failureReason == nullptr) return;
    *failureReason = page.failureReason();
    if (failureReason->empty()) *failureReason = fallback;
  };
  if (!(options.standardOutput ? page.openStandardOutput() : page.create(outputPath))) {
    reason("Unable to create the file");
    return PageStatus::CannotCreate;
  }

  // One processor: everything on this thread.
  const unsigned processors = options.processors != 0 ? options.processors : usableProcessors();
  const unsigned workers = encodingWorkers(processors, options.hex);
  // 1 MiB of batch space: on the heap, not the stack.
  std::unique_ptr<PageSink> sink;
  // A page that cannot be written whole is removed at once, before any more
  // files are read for it.
  const auto fail = [&page, &reason, &sink](const std::string& fallback) {
    if (sink) sink->settle();
    reason(fallback);
    page.discard();
    return PageStatus::WriteFailed;
  };

  VariableNames variables;
  try {
    sink = std::make_unique<PageSink>(page, workers > 0);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  const auto add = [&sink](std::string_view piece) { return sink->add(piece); };

  // The head goes out at once: a page that cannot take a byte fails before
  // any file is read for it.
  if (!add(texts.head) || !add(LINE_END) || !sink->flush()) return fail("Write error");

  // Each URI goes to the page piece by piece as its file is read; a file
  // that fails midway has its line taken off the page again. Where there is
  // more than one processor, workers read and encode the files ahead.
  UriStream stream;
  // Where the page takes writes at any place, a large file's text is
  // written there by several threads, each its own pieces.
  const unsigned helpers = page.canTakeBack() && workers > 0 ? placingHelpers(processors) : 0;
  stream.plan(names, hexMode, options.mime, workers, helpers);
  try {
    for (const std::string& name : names) {
      FileOutcome outcome;
      outcome.name = name;
      if (stream.open(name, hexMode, options.mime) == 0) {
        outcome.mimeType = mimeTypeOf(name, options.mime);
        outcome.reason = stream.failureReason();
        report(outcome);
        continue;
      }
      outcome.mimeType = stream.mimeType();
      outcome.inputBytes = stream.inputLength();
      // In the JavaScript form a file's variable is never one given out before.
      std::string variable = javaScript ? variables.unique(stream.variableName()) : stream.variableName();
      // A large line gets its space set aside first: the writes then go
      // into allocated space. Small ones are not worth the call.
      const std::uint64_t lineBytes =
          texts.lineTemplate.size() - 2 + variable.size() + stream.uriLength() + LINE_END.size();
      if (lineBytes >= RESERVE_FROM) sink->expect(lineBytes);
      UriProgress pieces;
      if (progress) pieces = [&](std::size_t done) { progress(name, done, outcome.inputBytes); };
      sink->beginLine();
      // A placed text goes straight into the page, at the place after all
      // that went before it.
      const auto uri = [&] {
        if (!stream.placed()) return stream.write(add, pieces);
        if (!add(stream.head()) || !sink->flush()) return false;
        return stream.writeAt(page, sink->position(), pieces) &&
               sink->pass(stream.uriLength() - stream.head().size());
      };
      const bool written =
          forEachLinePiece(texts.lineTemplate, variable, uri, add) &&
          add(LINE_END) && sink->endLine();
      if (!written && stream.inputFailed()) {
        outcome.reason = stream.failureReason();
        if (sink->dropLine()) {
          report(outcome);
          continue;
        }
        if (page.failed() || page.canTakeBack()) return fail("Write error");
        // Part of the line went out where nothing can be taken back.
        report(outcome);
        return fail(outcome.reason);
      }
      if (!written) return fail("Write error");
      outcome.processed = true;
      outcome.uriBytes = stream.uriLength();
      if (javaScript) variables.take(variable);
      outcome.variable = std::move(variable);
      report(outcome);
    }
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }

  if (!add(texts.foot) || !add(LINE_END) || !sink->flush()) return fail("Write error");
  if (!page.close()) return fail("Write error");
  return PageStatus::Written;
}

}  // namespace quorrin
