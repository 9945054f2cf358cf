// The records that walks have read, kept by file offset and, for the
// lookups on one long walk, by identifier (D88Image::RecordStore).
#include <algorithm>
#include <cstring>

#include "d88/d88image.h"

namespace d88 {

namespace {

// Fibonacci hashing: offsets and identifiers that differ in their low bits,
// records a few bytes apart or sectors numbered in a row, spread over the
// whole table.
constexpr uint32_t kHashMultiplier = 0x9E3779B1U;

uint32_t Cell(uint32_t key, int32_t tableBits) {
  return (key * kHashMultiplier) >> (32 - tableBits);
}

uint32_t NextCell(uint32_t cell, int32_t tableSize) {
  return (cell + 1) & static_cast<uint32_t>(tableSize - 1);
}

}  // namespace

// A generation past the last one a tag holds starts over at 1, once the
// table is really emptied.
uint32_t D88Image::RecordStore::NextGeneration(uint32_t generation) {
  return generation + 1 < (uint32_t{1} << kGenerationBits) ? generation + 1 : 0;
}

void D88Image::RecordStore::Clear() {
  used_ = 0;
  published_ = 0;
  furthest_ = -1;
  generation_ = NextGeneration(generation_);
  if (generation_ == 0) {
    byPositionEmptied_ = false;
    generation_ = 1;
  }
}

int32_t D88Image::RecordStore::Find(int32_t position) {
  if (position > furthest_) {
    return kNone;  // a walk going on beyond every record read so far
  }
  Publish();
  uint32_t cell = Cell(static_cast<uint32_t>(position), kPositionTableBits);
  while (byPosition_[cell] >> kSlotBits == generation_) {
    const auto slot = static_cast<int32_t>(byPosition_[cell] & kSlotMask);
    if (records_[slot].position == position) {
      return slot;
    }
    cell = NextCell(cell, kPositionTableSize);
  }
  return kNone;
}

int32_t D88Image::RecordStore::Add(int32_t position, const RecordHeader& header) {
  if (used_ >= kCapacity) {
    return kNone;
  }
  const int32_t slot = used_++;
  TrackRecord& record = records_[slot];
  std::copy(header.id, header.id + kSectorIdSize, record.id);
  record.marks = header.marks;
  record.position = position;
  record.dataSize = header.dataSize;
  counts_[slot] = static_cast<uint16_t>(header.sectorCount);
  next_[slot] = kNone;
  furthest_ = std::max(furthest_, position);
  runStart_[slot] = slot;
  runLast_[slot] = slot;
  return slot;
}

void D88Image::RecordStore::Link(int32_t slot, int32_t next) {
  next_[slot] = next;
  // Only a record just read on, in the next slot and alone in its run,
  // lengthens the run of the one before it.
  const int32_t start = runStart_[slot];
  const bool joins = next == slot + 1 && counts_[next] == counts_[slot] &&
                     runLast_[start] == slot && runStart_[next] == next && runLast_[next] == next;
  if (joins) {
    runStart_[next] = start;
    runLast_[start] = next;
  }
}

int32_t D88Image::RecordStore::Jump(int32_t slot, int32_t limit, int32_t& steps) {
  steps = std::min(runLast_[runStart_[slot]] - slot, limit);
  return steps > 0 ? slot + steps : kNone;
}

void D88Image::RecordStore::Publish() {
  // The cells of a walk's records lie all over the table: asking for a few
  // ahead keeps the memory busy instead of waiting on each in turn.
  constexpr int32_t kCellsAhead = 16;
  if (!byPositionEmptied_) {
    std::memset(byPosition_, 0, sizeof byPosition_);
    byPositionEmptied_ = true;
  }
  for (int32_t slot = published_; slot < used_; ++slot) {
    if (slot + kCellsAhead < used_) {
      const auto ahead = static_cast<uint32_t>(records_[slot + kCellsAhead].position);
      __builtin_prefetch(&byPosition_[Cell(ahead, kPositionTableBits)]);
    }
    Insert(slot);
  }
  published_ = used_;
}

void D88Image::RecordStore::Insert(int32_t slot) {
  const int32_t position = records_[slot].position;
  uint32_t cell = Cell(static_cast<uint32_t>(position), kPositionTableBits);
  while (byPosition_[cell] >> kSlotBits == generation_) {
    cell = NextCell(cell, kPositionTableSize);
  }
  byPosition_[cell] = PositionTag(slot);
}

void D88Image::RecordStore::IndexWalk(int32_t first, int32_t count) {
  indexGeneration_ = NextGeneration(indexGeneration_);
  if (indexGeneration_ == 0 || !byIdEmptied_) {
    std::memset(byId_, 0, sizeof byId_);
    byIdEmptied_ = true;
    indexGeneration_ = 1;
  }
  int32_t slot = first;
  for (int32_t k = 0; k < count; ++k, slot = next_[slot]) {
    const uint32_t id = ReadLE32(records_[slot].id);
    uint32_t cell = Cell(id, kIdTableBits);
    while (byId_[cell].tag >> kSlotBits == indexGeneration_ && byId_[cell].id != id) {
      cell = NextCell(cell, kIdTableSize);
    }
    if (byId_[cell].tag >> kSlotBits != indexGeneration_) {
      byId_[cell] = IdEntry{id, IdTag(slot)};  // the walk's first record of the identifier
    }
  }
}

int32_t D88Image::RecordStore::FindIndexed(uint32_t id) const {
  uint32_t cell = Cell(id, kIdTableBits);
  while (byId_[cell].tag >> kSlotBits == indexGeneration_) {
    if (byId_[cell].id == id) {
      return static_cast<int32_t>(byId_[cell].tag & kSlotMask);
    }
    cell = NextCell(cell, kIdTableSize);
  }
  return kNone;
}

}  // namespace d88
