#include "page/readers.h"

#include <algorithm>
#include <new>

#include "system/descriptors.h"
#include "system/quiet_thread.h"

namespace quorrin {

namespace {

constexpr std::size_t NO_SLOT = Readers::SLOTS;

}  // namespace

// What a reader and the writer share is its queues and nothing else: the
// reader fills a record and a slot's text, then hands over the record's
// index, and the writer reads them only after taking it.
//
// Readers allocate nothing once started: their memory is made up front, and
// the writer words what they found. (A thread that allocates gets an arena
// of its own from the C library: address space that a tight limit may not
// have.)
struct Readers::Reader {
  std::size_t id = 0;
  std::thread thread;
  // A record is taken again only once the writer is done with it: the items
  // in the queue, those the writer took at once and the one it is on are
  // never more than the records.
  BoundedQueue<Item> ready{RECORDS - TAKEN_AT_ONCE - 2};
  BoundedQueue<std::size_t> freeSlots{SLOTS};
  Record records[RECORDS];
  ByteBuffer slots[SLOTS];
  // The writer's own.
  std::size_t writerSlot = NO_SLOT;  // the slot of the last item it took
  Item taken[TAKEN_AT_ONCE];         // items taken at once, not yet given out
  std::size_t takenCount = 0;
  std::size_t takenNext = 0;
  std::size_t filesLeft = 0;         // its files not taken yet
  std::string path;                  // the name being opened, room for the longest made up front
};

Readers::Readers(const NameList& names, UriEncoding encoding, OpenInputs& inputs,
                 const UriLimit& limit)
    : names_(names), encoding_(encoding), inputs_(inputs), limit_(limit) {}

Readers::~Readers() {
  for (const auto& reader : readers_) {
    reader->ready.stop();
    reader->freeSlots.stop();
  }
  inputs_.stop();
  for (const auto& reader : readers_)
    if (reader->thread.joinable()) reader->thread.join();
}

bool Readers::start(unsigned count) {
  // Every reader's memory first: the files are dealt out by the count.
  // A slot holds the text of a piece and a half: a reader goes on in a slot
  // while a whole piece still fits, so each slot takes half a piece of small
  // files at least, and a reader's three pieces of room are what one piece
  // in flight, one being made and one to spare would take.
  const std::size_t slotText = uriTextLength(URI_PIECE, encoding_) * 3 / 2;
  try {
    for (unsigned i = 0; i < count; ++i) {
      auto reader = std::make_unique<Reader>();
      reader->id = i;
      reader->filesLeft = (names_.size() + count - 1 - i) / count;
      reader->path.reserve(names_.longest());
      bool room = true;
      for (std::size_t s = 0; s < SLOTS && room; ++s) room = reader->slots[s].resize(slotText) && reader->freeSlots.tryPut(s);
      if (!room) break;
      readers_.push_back(std::move(reader));
    }
  } catch (const std::bad_alloc&) {
  }
  std::size_t started = 0;
  for (; started < readers_.size(); ++started) {
    Reader& reader = *readers_[started];
    if (!startQuietThread(reader.thread, [this, &reader] { run(reader); })) break;
  }
  if (started == readers_.size()) return !readers_.empty();
  // Fewer threads than readers dealt to: the files of the others would wait
  // for ever. None of them has opened a file yet past what it holds.
  for (std::size_t i = 0; i < started; ++i) {
    readers_[i]->ready.stop();
    readers_[i]->freeSlots.stop();
    readers_[i]->thread.join();
  }
  readers_.clear();
  return false;
}

void Readers::run(Reader& reader) {
  const std::size_t pieceText = uriTextLength(URI_PIECE, encoding_);
  const std::size_t step = readers_.size();
  std::size_t slot = NO_SLOT;
  std::size_t used = 0;
  std::size_t taken = 0;
  // In a table of its own a reader holds one input at a time, so a refused
  // open has nothing of its own to wait for: the writer opens that file.
  // In the shared table it waits for one of the page's inputs to close.
  const bool ownTable = takeOwnDescriptorTable();
  OpenInputs* const inputs = ownTable ? nullptr : &inputs_;
  for (std::size_t index = reader.id; index < names_.size(); index += step) {
    // Room for a whole piece before the file is opened: no descriptor is
    // ever held while waiting for the writer to free a slot.
    if (slot == NO_SLOT || reader.slots[slot].size() - used < pieceText) {
      if (!reader.freeSlots.tryTake(slot)) {
        beforeWaiting(reader);
        const bool taken = reader.freeSlots.take(slot);
        reader.ready.idle(false);
        if (!taken) return;
      }
      used = 0;
    }
    const std::size_t at = taken++ % RECORDS;
    Record& record = reader.records[at];
    bool fileSaid = false;
    ReadStatus status = ReadStatus::NoMemory;
    try {
      status = openForEncoding(record.input, reader.path.assign(names_[index]), fileSaid, inputs, limit_);
    } catch (const std::bad_alloc&) {
      // Only a name with wildcards in it asks for memory here: its listing.
      record.input.close();
      fileSaid = false;
    }
    record.failure = status;
    record.fileSaid = fileSaid;
    record.length = status == ReadStatus::Ok ? record.input.length() : 0;
    record.openAgain = record.length > URI_PIECE || (ownTable && record.input.outOfDescriptors());
    record.text = nullptr;
    if (record.openAgain) {
      // Its pieces are read by several threads, or this table had no room:
      // the writer opens it where it is read. Closed here, in this table.
      if (record.length > 0) {
        record.input.close();
        if (inputs != nullptr) inputs->closed();
      }
      record.length = 0;
    } else if (record.length > 0) {
      char* const text = reader.slots[slot].data() + used;
      long error = 0;
      const ReadStatus read = encodePiece(record.input, 0, record.length, true, encoding_, text, error);
      record.failure = record.input.endReadsAt(read, error);
      record.fileSaid = true;
      if (inputs != nullptr) inputs->closed();
      record.text = text;
      used += uriTextLength(record.length, encoding_);
    }
    // A full queue holds a batch: the writer is not waiting for this one.
    if (!reader.ready.tryPut(Item{at, slot})) {
      readers_[writerAt_.load(std::memory_order_relaxed)]->ready.nudge();
      if (!reader.ready.put(Item{at, slot})) return;
    }
  }
  reader.ready.close();
  // From now on the writer waits for no batch (see next), and one waiting
  // already is woken on whichever queue it waits: a hint gone stale would
  // leave it waiting for a batch from a reader held in a slow read, with
  // files read and ready whose lines wait with it, for as long as that read
  // takes. Once a reader, so it costs nothing to speak of.
  ended_.fetch_add(1, std::memory_order_relaxed);  // relaxed: the nudges below take the queues' locks after it
  for (const auto& other : readers_) other->ready.nudge();
}

void Readers::beforeWaiting(Reader& reader) {
  reader.ready.idle(true);
  readers_[writerAt_.load(std::memory_order_relaxed)]->ready.nudge();
}

Readers::Record* Readers::next() {
  const std::size_t at = current_ % readers_.size();
  Reader& reader = *readers_[at];
  if (reader.takenNext == reader.takenCount) {
    writerAt_.store(at, std::memory_order_relaxed);  // relaxed: a hint of whom to nudge (readers.h)
    // Once a reader has ended the others may be on their last files, or
    // one of them slow: the writer takes what there is.
    const std::size_t batch = ended_.load(std::memory_order_relaxed) > 0 ? 1 : std::min(TAKEN_AT_ONCE, reader.filesLeft);
    reader.takenCount = reader.ready.takeSome(reader.taken, TAKEN_AT_ONCE, batch);
    reader.takenNext = 0;
    if (reader.takenCount == 0) return nullptr;
    reader.filesLeft -= reader.takenCount;
  }
  const Item item = reader.taken[reader.takenNext++];
  // The slot before this item's is the writer's no more: its reader packs
  // text into it again.
  if (item.slot != reader.writerSlot) {
    if (reader.writerSlot != NO_SLOT) reader.freeSlots.put(reader.writerSlot);
    reader.writerSlot = item.slot;
  }
  return &reader.records[item.record];
}

void Readers::done() { ++current_; }

}  // namespace quorrin
