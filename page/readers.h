#pragma once
// The small files of a page opened, read and encoded ahead of the writer on
// threads of their own, and handed to it in page order.
//
// The files are dealt out in turn: reader r takes files r, r + n, r + 2n...
// and hands each over through a queue of its own, so the writer, which
// always needs the earliest file, takes from the readers round in turn and
// can always go on. Memory is flat whatever the sizes and the count: each
// reader packs the text of its small files into two slots and holds a
// bounded number of files ahead. Each reader opens its files in a table of
// descriptors of its own where the system has one, so that no descriptor
// crosses threads: a large file (more than one piece), whose pieces several
// threads read, is only looked at and closed, and the writer opens it again
// when it reaches it, in the table the piece team shares.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "encoding/data_uri.h"
#include "files/input_file.h"
#include "files/name_list.h"
#include "page/file_bytes.h"
#include "system/bounded_queue.h"
#include "system/byte_buffer.h"

namespace quorrin {

class Readers {
 public:
  /// Files a reader holds ahead of the writer, and the slots its text is packed into.
  static constexpr std::size_t RECORDS = 128;
  static constexpr std::size_t SLOTS = 2;
  /// Files the writer takes from a reader at once: it waits for that many
  /// (or what there is, once the reader has a reason to stop), so that it is
  /// woken once a batch of small files, not once a file.
  static constexpr std::size_t TAKEN_AT_ONCE = 32;

  /// One file as its reader leaves it to the writer.
  struct Record {
    InputFile input;  ///< closed
    ReadStatus failure = ReadStatus::Ok;
    bool fileSaid = false;     ///< input.failureReason() says why it failed
    std::size_t length = 0;    ///< 0 when it could not be opened
    /// Not read: the writer opens and reads the file itself. A large file,
    /// or one its reader had no descriptor for in a table of its own.
    bool openAgain = false;
    const char* text = nullptr;  ///< a small file's text, when it was read
  };

  /// `limit`: the URIs the files may have (UriLimit::most 0 for any).
  Readers(const NameList& names, UriEncoding encoding, OpenInputs& inputs, const UriLimit& limit = {});
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;
  /// Stops the readers and waits for them.
  ~Readers();

  /// Starts up to `count` readers, with every signal blocked, on the names,
  /// which must outlive them. False when not even one could start (no
  /// thread, no memory); nothing runs then.
  bool start(unsigned count);

  /// The writer's side, one file after another in page order: waits for the
  /// next file and gives its record, which stays the writer's until done;
  /// null only once the readers were stopped.
  Record* next();
  /// The writer is done with the file that next gave.
  void done();

 private:
  struct Item {
    std::size_t record = 0;
    std::size_t slot = 0;  // the slot its reader packed text into when it handed it over
  };
  struct Reader;

  void run(Reader& reader);
  // The reader is about to wait for something else than room in its queue:
  // the writer waits for no batch from it until it goes on (what it waits
  // for may be the writer's taking what it handed over), and one waiting
  // for a batch from another reader takes what there is.
  void beforeWaiting(Reader& reader);

  const NameList& names_;
  const UriEncoding encoding_;
  OpenInputs& inputs_;
  const UriLimit limit_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::size_t current_ = 0;  // the file the writer is on
  // The reader the writer takes from now. Relaxed: only a hint of whom to
  // wake early; a wake-up it sends astray costs a report's delay, never the
  // page's order, since a reader that waits wakes its own taker too.
  std::atomic<std::size_t> writerAt_{0};
  std::atomic<std::size_t> ended_{0};  // readers done with all their files
};

}  // namespace quorrin
