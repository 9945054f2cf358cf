// The records that walks through a disk's tracks have read, for the
// reader (d88image.h) alone: what of each header the lookups use, where
// each lies, and the chain of records from one to the next.
#pragma once

#include <algorithm>
#include <cstdint>

#include "d88/format.h"

namespace d88 {

// A track's walk passes at most this many records: no sector count is larger.
constexpr int32_t kMaxWalkRecords = kMaxSectorCount;

// A record that a walk has read: where it lies and what of its header
// the lookups use. Plain bytes and numbers, with no initial values, so
// that the store's records are touched only as far as they are kept.
struct TrackRecord {
  uint8_t id[kSectorIdSize];  // C, H, R, N as stored
  uint8_t deletedData;
  uint8_t status;
  int32_t position;
  int32_t dataSize;

  SectorId Id() const { return DecodeSectorId(id); }
  // The identifier as SectorId::Word gives it.
  uint32_t IdWord() const { return ReadLE32(id); }
  SectorMarks Marks() const { return SectorMarks{deletedData, status}; }
};

// Every record that walks have read, by its file offset, each with its
// successor in the chain once a walk has stepped to it. Where the record
// after a record lies depends on that record alone, so a walk that comes
// to a record an earlier walk read goes on from memory: a chain of
// records that many tracks, or many disks, enter is read from the file
// once. Fixed storage; when it is full it is emptied and the walk that
// found it full starts again. The tables are hashed by file offset and,
// for the lookups on one long walk, by identifier; each grows with what
// it holds, so a small image touches little of them. An entry of an
// older generation counts as empty, so emptying the store costs nothing.
class RecordStore {
 public:
  static constexpr int32_t kNone = -1;  // no record; for a successor: not read yet
  // Room for the longest walk twice over, so that a chain shared by the
  // tracks of several disks stays whole.
  static constexpr int32_t kSlotBits = 17;
  static constexpr int32_t kCapacity = int32_t{1} << kSlotBits;
  static_assert(kCapacity > 2 * kMaxWalkRecords, "a walk and the one before it fit");

  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  void Clear();
  // The slot of the record at position; kNone when no walk has read it.
  // Defined here, as are the steps below, because a walk that reads a
  // chain the first time takes each of them once a record.
  int32_t Find(int32_t position) {
    // A walk going on beyond every record read so far finds nothing.
    return position > furthest_ ? kNone : FindPublished(position);
  }
  // Keeps a record read at position; kNone when the store is full.
  int32_t Add(int32_t position, const RecordHeader& header) {
    if (used_ >= kCapacity) {
      return kNone;
    }
    const int32_t slot = used_++;
    TrackRecord& record = records_[slot];
    EncodeSectorId(header.id, record.id);
    record.deletedData = header.marks.deletedData;
    record.status = header.marks.status;
    record.position = position;
    record.dataSize = header.dataSize;
    counts_[slot] = static_cast<uint16_t>(header.sectorCount);
    next_[slot] = kNone;
    furthest_ = std::max(furthest_, position);
    runStart_[slot] = slot;
    runLast_[slot] = slot;
    return slot;
  }
  const TrackRecord& At(int32_t slot) const { return records_[slot]; }
  int32_t SectorCount(int32_t slot) const { return counts_[slot]; }
  int32_t Next(int32_t slot) const { return next_[slot]; }
  void Link(int32_t slot, int32_t next) {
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
  // A record further along the chain from slot, at most limit steps on,
  // such that every record on the way there, and it, carries the same
  // sector count as slot; kNone when none is known. Sets steps to the
  // steps it lies on. A chain read in one go lies in consecutive slots,
  // so the records of one count in a row form a run that each record
  // knows the start of, and its start knows the end of: walks that enter
  // a long chain at many records pass it in a jump or two each.
  int32_t Jump(int32_t slot, int32_t limit, int32_t& steps) {
    steps = std::min(runLast_[runStart_[slot]] - slot, limit);
    return steps > 0 ? slot + steps : kNone;
  }

  // Indexes the count records of a walk from slot first on by identifier,
  // the first of each kept; FindIndexed then answers a lookup at once.
  void IndexWalk(int32_t first, int32_t count);
  int32_t FindIndexed(uint32_t id) const;

 private:
  static constexpr int32_t kGenerationBits = 32 - kSlotBits;
  static constexpr uint32_t kSlotMask = (uint32_t{1} << kSlotBits) - 1;
  // Each table is at most half full: it is made larger (and filled again)
  // before it would be more.
  static constexpr int32_t kSmallestTableBits = 10;
  static constexpr int32_t kPositionTableBits = kSlotBits + 1;
  static constexpr int32_t kPositionTableSize = int32_t{1} << kPositionTableBits;
  static_assert(kPositionTableSize >= 2 * kCapacity, "a full store fills the table at most half");
  static constexpr int32_t kIdTableBits = kSlotBits;
  static constexpr int32_t kIdTableSize = int32_t{1} << kIdTableBits;
  static_assert(kIdTableSize >= 2 * kMaxWalkRecords, "one walk fills the index at most half");
  static int32_t TableBitsFor(int32_t entries);

  struct IdEntry {
    uint32_t id;
    int32_t slot;  // kNone: the cell is empty
  };

  static uint32_t NextGeneration(uint32_t generation);
  int32_t FindPublished(int32_t position);
  uint32_t PositionTag(int32_t slot) const {
    return generation_ << kSlotBits | static_cast<uint32_t>(slot);
  }
  // Makes the records kept since the last time known to the table by
  // file offset. Only a look-up that might find one of them needs it: a
  // walk that goes on beyond every record read so far finds nothing, so
  // the records of a chain that only one walk enters are never hashed.
  void Publish();
  void Insert(int32_t slot);
  void RemakePositionTable(int32_t bits);

  int32_t used_ = 0;
  int32_t published_ = 0;  // records_[0, published_) are in byPosition_
  int32_t furthest_ = -1;  // the furthest offset of a record kept
  uint32_t generation_ = 1;
  int32_t positionBits_ = 0;  // the cells of byPosition_ in use: 2^positionBits_; 0 before any
  int32_t idBits_ = 0;        // the same for byId_, made afresh for every walk indexed
  // Touched only as far as records are kept; left uninitialised like the
  // file window. The hash tables are emptied (every tag of generation 0)
  // when they are first needed: most images never need them.
  TrackRecord records_[kCapacity];
  uint16_t counts_[kCapacity];  // apart from records_: all that most steps read
  int32_t next_[kCapacity];
  int32_t runStart_[kCapacity];  // the first slot of the run that slot is in
  int32_t runLast_[kCapacity];   // for the first slot of a run: its last
  uint32_t byPosition_[kPositionTableSize];
  IdEntry byId_[kIdTableSize];
};

}  // namespace d88
