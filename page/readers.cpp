#include "page/readers.h"

#include <new>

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
  // A record is taken again only once the writer has taken the item after
  // it, and so is done with it: two fewer items in flight than records.
  BoundedQueue<Item> ready{RECORDS - 2};
  BoundedQueue<std::size_t> freeSlots{SLOTS};
  // At most one large file open and waiting for the writer, besides the one
  // being opened: a reader holds two descriptors at most.
  BoundedQueue<char> largePermit{1};
  Record records[RECORDS];
  ByteBuffer slots[SLOTS];
  std::size_t writerSlot = NO_SLOT;  // the writer's: the slot of the last item it took
  bool writerHoldsLarge = false;     // the writer's: the file it took is a large one
};

Readers::Readers(const std::vector<std::string>& names, UriEncoding encoding, OpenInputs& inputs)
    : names_(names), encoding_(encoding), inputs_(inputs) {}

Readers::~Readers() {
  for (const auto& reader : readers_) {
    reader->ready.stop();
    reader->freeSlots.stop();
    reader->largePermit.stop();
  }
  inputs_.stop();
  for (const auto& reader : readers_)
    if (reader->thread.joinable()) reader->thread.join();
}

bool Readers::start(unsigned count) {
  // Every reader's memory first: the files are dealt out by the count.
  // A slot holds the text of two whole pieces, so that one piece always
  // fits where a reader goes on.
  const std::size_t slotText = 2 * uriTextLength(URI_PIECE, encoding_);
  try {
    for (unsigned i = 0; i < count; ++i) {
      auto reader = std::make_unique<Reader>();
      reader->id = i;
      bool room = true;
      for (std::size_t s = 0; s < SLOTS && room; ++s) room = reader->slots[s].resize(slotText) && reader->freeSlots.tryPut(s);
      if (!room || !reader->largePermit.tryPut(0)) break;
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
    readers_[i]->largePermit.stop();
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
  for (std::size_t index = reader.id; index < names_.size(); index += step) {
    // Room for a whole piece before the file is opened: no descriptor is
    // ever held while waiting for the writer to free a slot.
    if (slot == NO_SLOT || reader.slots[slot].size() - used < pieceText) {
      if (!reader.freeSlots.take(slot)) return;
      used = 0;
    }
    const std::size_t at = taken++ % RECORDS;
    Record& record = reader.records[at];
    bool fileSaid = false;
    ReadStatus status = ReadStatus::NoMemory;
    try {
      status = openForEncoding(record.input, names_[index], fileSaid, &inputs_);
    } catch (const std::bad_alloc&) {
      // Only a name with wildcards in it asks for memory here: its listing.
      record.input.close();
      fileSaid = false;
    }
    record.failure = status;
    record.fileSaid = fileSaid;
    record.length = status == ReadStatus::Ok ? record.input.length() : 0;
    record.large = record.length > URI_PIECE;
    record.text = nullptr;
    if (record.large) {
      // Handed over open; the writer reads it when it gets there, and it
      // counts among the inputs being read only then.
      inputs_.closed();
      char permit = 0;
      if (!reader.largePermit.take(permit)) return;
    } else if (record.length > 0) {
      char* const text = reader.slots[slot].data() + used;
      long error = 0;
      const ReadStatus read = encodePiece(record.input, 0, record.length, true, encoding_, text, error);
      record.failure = record.input.endReadsAt(read, error);
      record.fileSaid = true;
      inputs_.closed();
      record.text = text;
      used += uriTextLength(record.length, encoding_);
    }
    if (!reader.ready.put(Item{at, slot})) return;
  }
  reader.ready.close();
}

Readers::Record* Readers::next() {
  Reader& reader = *readers_[current_ % readers_.size()];
  Item item;
  if (!reader.ready.take(item)) return nullptr;
  // The slot before this item's is the writer's no more: its reader packs
  // text into it again.
  if (item.slot != reader.writerSlot) {
    if (reader.writerSlot != NO_SLOT) reader.freeSlots.put(reader.writerSlot);
    reader.writerSlot = item.slot;
  }
  Record& record = reader.records[item.record];
  reader.writerHoldsLarge = record.large;
  return &record;
}

void Readers::done() {
  Reader& reader = *readers_[current_ % readers_.size()];
  if (reader.writerHoldsLarge) reader.largePermit.put(0);
  reader.writerHoldsLarge = false;
  ++current_;
}

}  // namespace quorrin
