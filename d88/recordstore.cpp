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
  generation_ = NextGeneration(generation_);
  if (generation_ == 0) {
    positionBits_ = 0;  // made afresh when next needed
    generation_ = 1;
  }
}

// The record at position among those kept, once every one is hashed.
int32_t RecordStore::FindPublished(int32_t position) {
  Publish();
  uint32_t cell = Cell(static_cast<uint32_t>(position), positionBits_);
  while (byPosition_[cell] >> kSlotBits == generation_) {
    const auto slot = static_cast<int32_t>(byPosition_[cell] & kSlotMask);
    if (records_[slot].position == position) {
      return slot;
    }
    cell = NextCell(cell, positionBits_);
  }
  return kNone;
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
  while (byPosition_[cell] >> kSlotBits == generation_) {
    cell = NextCell(cell, positionBits_);
  }
  byPosition_[cell] = PositionTag(slot);
}

void RecordStore::IndexWalk(int32_t first, int32_t count) {
  idBits_ = TableBitsFor(count);
  std::fill(byId_, byId_ + (size_t{1} << idBits_), IdEntry{0, kNone});
  int32_t slot = first;
  for (int32_t k = 0; k < count; ++k, slot = next_[slot]) {
    const uint32_t id = records_[slot].IdWord();
    uint32_t cell = Cell(id, idBits_);
    while (byId_[cell].slot != kNone && byId_[cell].id != id) {
      cell = NextCell(cell, idBits_);
    }
    if (byId_[cell].slot == kNone) {
      byId_[cell] = IdEntry{id, slot};  // the walk's first record of the identifier
    }
  }
}

int32_t RecordStore::FindIndexed(uint32_t id) const {
  uint32_t cell = Cell(id, idBits_);
  while (byId_[cell].slot != kNone) {
    if (byId_[cell].id == id) {
      return byId_[cell].slot;
    }
    cell = NextCell(cell, idBits_);
  }
  return kNone;
}

}  // namespace d88
