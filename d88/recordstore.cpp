// The records that walks have read, kept by file offset and, for the
// lookups on one long walk, by identifier.
#include <algorithm>
#include <cstring>

#include "d88/recordstore.h"

namespace d88 {

namespace {

// Fibonacci hashing: offsets and identifiers that differ in their low bits,
// records a few bytes apart or sectors numbered in a row, spread over the
// whole table.
constexpr uint32_t kHashMultiplier = 0x9E3779B1U;

uint32_t Cell(uint32_t key, int32_t tableBits) {
  return (key * kHashMultiplier) >> (32 - tableBits);
}

uint32_t NextCell(uint32_t cell, int32_t tableBits) {
  return (cell + 1) & ((uint32_t{1} << tableBits) - 1);
}

}  // namespace

// A generation past the last one a tag holds starts over at 1, once the
// table is really emptied.
uint32_t RecordStore::NextGeneration(uint32_t generation) {
  return generation + 1 < (uint32_t{1} << kGenerationBits) ? generation + 1 : 0;
}

// The bits of a table that holds entries at most half full.
int32_t RecordStore::TableBitsFor(int32_t entries) {
  int32_t bits = kSmallestTableBits;
  while ((int32_t{1} << bits) < 2 * entries) {
    ++bits;
  }
  return bits;
}

void RecordStore::Clear() {
  used_ = 0;
  published_ = 0;
  furthest_ = -1;
  stretchesListed_ = 0;
  generation_ = NextGeneration(generation_);
  if (generation_ == 0) {
    positionBits_ = 0;  // made afresh when next needed
    stretchBits_ = 0;
    generation_ = 1;
  }
}

bool RecordStore::AddRepeats(int32_t slot, int32_t more) {
  const TrackRecord& record = records_[slot];
  const int32_t have = repeats_[slot];
  // The entry's first record is found by its offset; its repeats by the
  // stretches they lie in, each listed once: a first repeat lists the
  // stretch of the entry's first record too.
  const int32_t from = have == 1 ? 0 : have;
  const int32_t listed =
      have == 1 ? kNone : StretchOf(record.position + (have - 1) * record.Stride());
  const int64_t span = int64_t{have + more - 1 - from} * record.Stride();
  const auto bound =
      static_cast<int32_t>(std::min<int64_t>(have + more - from, (span >> kStretchBits) + 2));
  if (!MakeRoomForStretches(bound)) {
    return false;
  }
  stretchesListed_ += ListRepeats(slot, RepeatSpan{from, have + more}, listed);
  repeats_[slot] = have + more;
  furthest_ = std::max(furthest_, record.position + (have + more - 1) * record.Stride());
  return true;
}

// The record at position among those kept, once every one is hashed: an
// entry's first record, or else one of an entry's repeats.
RecordRef RecordStore::FindPublished(int32_t position) {
  Publish();
  uint32_t cell = Cell(static_cast<uint32_t>(position), positionBits_);
  while (Current(byPosition_[cell])) {
    const auto slot = static_cast<int32_t>(byPosition_[cell] & kSlotMask);
    if (records_[slot].position == position) {
      return RecordRef{slot, 0};
    }
    cell = NextCell(cell, positionBits_);
  }
  return stretchesListed_ == 0 ? RecordRef{kNone, 0} : FindInRepeats(position);
}

void RecordStore::Publish() {
  if (positionBits_ == 0 || used_ > (int32_t{1} << positionBits_) / 2) {
    RemakePositionTable(TableBitsFor(used_));
    return;
  }
  // The cells of a walk's records lie all over the table: asking for a few
  // ahead keeps the memory busy instead of waiting on each in turn.
  constexpr int32_t kCellsAhead = 16;
  for (int32_t slot = published_; slot < used_; ++slot) {
    if (slot + kCellsAhead < used_) {
      const auto ahead = static_cast<uint32_t>(records_[slot + kCellsAhead].position);
      __builtin_prefetch(&byPosition_[Cell(ahead, positionBits_)]);
    }
    Insert(slot);
  }
  published_ = used_;
}

// Empties the table at its new size and fills it with every record kept.
void RecordStore::RemakePositionTable(int32_t bits) {
  positionBits_ = bits;
  std::memset(byPosition_, 0, sizeof byPosition_[0] * (size_t{1} << bits));
  published_ = 0;
  Publish();
}

void RecordStore::Insert(int32_t slot) {
  uint32_t cell = Cell(static_cast<uint32_t>(records_[slot].position), positionBits_);
  while (Current(byPosition_[cell])) {
    cell = NextCell(cell, positionBits_);
  }
  byPosition_[cell] = PositionTag(slot);
}

// The repeat at position of an entry listed under its stretch: the
// entry of a cell there whose repeats reach it, one stride apart.
RecordRef RecordStore::FindInRepeats(int32_t position) const {
  uint32_t cell = Cell(static_cast<uint32_t>(StretchOf(position)), stretchBits_);
  while (Current(byStretch_[cell])) {
    const auto slot = static_cast<int32_t>(byStretch_[cell] & kSlotMask);
    const TrackRecord& record = records_[slot];
    const int32_t distance = position - record.position;
    if (distance >= 0 && distance % record.Stride() == 0 &&
        distance / record.Stride() < repeats_[slot]) {
      return RecordRef{slot, distance / record.Stride()};
    }
    cell = NextCell(cell, stretchBits_);
  }
  return RecordRef{kNone, 0};
}

// Makes the table of stretches large enough for more listings; false
// when the store has no room for them.
bool RecordStore::MakeRoomForStretches(int32_t more) {
  const int32_t listings = stretchesListed_ + more;
  if (listings > kStretchTableSize / 2) {
    return false;
  }
  if (stretchBits_ == 0 || listings > (int32_t{1} << stretchBits_) / 2) {
    RemakeStretchTable(TableBitsFor(listings));
  }
  return true;
}

// Empties the table at its new size and lists again every stretch that
// the entries of more than one record reach into.
void RecordStore::RemakeStretchTable(int32_t bits) {
  stretchBits_ = bits;
  std::memset(byStretch_, 0, sizeof byStretch_[0] * (size_t{1} << bits));
  for (int32_t slot = 0; slot < used_; ++slot) {
    if (repeats_[slot] > 1) {
      ListRepeats(slot, RepeatSpan{0, repeats_[slot]}, kNone);
    }
  }
}

// Lists the entry under each stretch that its repeats from from on,
// before to, lie in, but listed, which is listed already: from a repeat
// in a stretch on to the first beyond it. Returns the listings made.
int32_t RecordStore::ListRepeats(int32_t slot, RepeatSpan span, int32_t listed) {
  const TrackRecord& record = records_[slot];
  const int64_t stride = record.Stride();
  int32_t listings = 0;
  for (int64_t k = span.from; k < span.to;) {
    const int32_t stretch = StretchOf(static_cast<int32_t>(record.position + k * stride));
    if (stretch != listed) {
      uint32_t cell = Cell(static_cast<uint32_t>(stretch), stretchBits_);
      while (Current(byStretch_[cell])) {
        cell = NextCell(cell, stretchBits_);
      }
      byStretch_[cell] = PositionTag(slot);
      ++listings;
    }
    const int64_t beyond = (int64_t{stretch} + 1) << kStretchBits;
    k = std::max(k + 1, (beyond - record.position + stride - 1) / stride);
  }
  return listings;
}

RecordRef RecordStore::Jump(RecordRef ref, int32_t limit, int32_t& steps) const {
  const int32_t start = runStart_[ref.slot];
  const int32_t last = RunLast(start);
  const int32_t at = RecordsBefore(ref.slot) + ref.repeat;
  steps = std::min(RecordsBefore(last) + repeats_[last] - 1 - at, limit);
  if (steps <= 0) {
    return RecordRef{kNone, 0};
  }
  // The last entry of the run, from ref's on, that starts at or before
  // the record wanted.
  const int32_t target = at + steps;
  int32_t low = ref.slot;
  int32_t high = last;
  while (low < high) {
    const int32_t middle = low + (high - low + 1) / 2;
    if (RecordsBefore(middle) <= target) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return RecordRef{low, target - RecordsBefore(low)};
}

void RecordStore::IndexWalk(const WalkRecords& walk) {
  idBits_ = TableBitsFor(walk.entries);
  std::fill(byId_, byId_ + (size_t{1} << idBits_), IdEntry{kNone, 0});
  RecordRef ref = walk.first;
  // An entry's repeats carry one identifier: the first the walk meets counts.
  for (int32_t k = 0; k < walk.count; ref = After(ref.slot)) {
    const uint32_t id = records_[ref.slot].IdWord();
    uint32_t cell = Cell(id, idBits_);
    while (byId_[cell].slot != kNone && records_[byId_[cell].slot].IdWord() != id) {
      cell = NextCell(cell, idBits_);
    }
    if (byId_[cell].slot == kNone) {
      byId_[cell] = ref;  // the walk's first record of the identifier
    }
    k += repeats_[ref.slot] - ref.repeat;
  }
}

RecordRef RecordStore::FindIndexed(uint32_t id) const {
  uint32_t cell = Cell(id, idBits_);
  while (byId_[cell].slot != kNone) {
    if (records_[byId_[cell].slot].IdWord() == id) {
      return byId_[cell];
    }
    cell = NextCell(cell, idBits_);
  }
  return RecordRef{kNone, 0};
}

}  // namespace d88
