// The records that walks through a disk's tracks have read, for the
// reader (d88image.h) alone: what of each header the lookups use, where
// each lies, and the chain of records from one to the next.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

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
  uint16_t dataSize;
  int32_t position;

  SectorId Id() const { return DecodeSectorId(id); }
  // The identifier as SectorId::Word gives it.
  uint32_t IdWord() const { return ReadLE32(id); }
  SectorMarks Marks() const { return SectorMarks{deletedData, status}; }
  // How far apart the records of a repeat lie: each follows the one before.
  int32_t Stride() const { return kSectorHeaderSize + dataSize; }
};

// What of a record's header the store keeps, as bytes to compare: a
// header that matches it is one more repeat of the record it was made from.
class RepeatPattern {
 public:
  explicit RepeatPattern(const RecordHeader& header) {
    RecordHeader kept = header;
    kept.density = 0;
    std::fill(kept.reserved, kept.reserved + kRecordReservedSize, 0);
    uint8_t bytes[kSectorHeaderSize];
    EncodeRecordHeader(kept, bytes);
    std::memcpy(pattern_, bytes, sizeof pattern_);
    std::fill(bytes, bytes + kSectorHeaderSize, UINT8_MAX);
    bytes[kRecordDensityOffset] = 0;
    std::fill(bytes + kRecordReservedOffset, bytes + kRecordDataSizeOffset, 0);
    std::memcpy(mask_, bytes, sizeof mask_);
  }
  bool operator==(const RepeatPattern& other) const {
    return pattern_[0] == other.pattern_[0] && pattern_[1] == other.pattern_[1];
  }
  bool Matches(const uint8_t* header) const {
    uint64_t words[kWords];
    std::memcpy(words, header, sizeof words);
    return ((words[0] & mask_[0]) ^ pattern_[0]) == 0 && ((words[1] & mask_[1]) ^ pattern_[1]) == 0;
  }

 private:
  static constexpr int32_t kWords = kSectorHeaderSize / sizeof(uint64_t);
  uint64_t pattern_[kWords];
  uint64_t mask_[kWords];
};

// Where a record lies in the store: the entry that holds it, and which of
// the entry's repeats it is (0 for the entry's first record).
struct RecordRef {
  int32_t slot;
  int32_t repeat;
};

// Every record that walks have read, by its file offset, each with its
// successor in the chain once a walk has stepped to it. Where the record
// after a record lies depends on that record alone, so a walk that comes
// to a record an earlier walk read goes on from memory: a chain of
// records that many tracks, or many disks, enter is read from the file
// once. Records in a row that a lookup cannot tell apart (the same
// identifier, marks, sector count and data size, so each lies one stride
// after the one before) are one entry, its repeats: a run of thousands of
// empty records costs an entry, and a walk that enters it anywhere is
// placed by arithmetic. Fixed storage; when it is full it is emptied and
// the walk that found it full starts again. The tables are hashed by file
// offset (an entry's first record), by the stretch of the file a repeat
// reaches into and, for the lookups on one long walk, by identifier; each
// grows with what it holds, so a small image touches little of them. An
// entry of an older generation counts as empty, so emptying the store
// costs nothing.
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
  // The record at position; slot kNone when no walk has read it. Defined
  // here, as are the steps below, because a walk that reads a chain the
  // first time takes each of them once a record.
  RecordRef Find(int32_t position) {
    // A walk going on beyond every record read so far finds nothing.
    return position > furthest_ ? RecordRef{kNone, 0} : FindPublished(position);
  }
  // Keeps a record read at position as an entry of its own; kNone when
  // the store is full.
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
    record.dataSize = static_cast<uint16_t>(header.dataSize);
    counts_[slot] = static_cast<uint16_t>(header.sectorCount);
    repeats_[slot] = 1;
    next_[slot] = kNone;
    furthest_ = std::max(furthest_, position);
    runStart_[slot] = slot;
    runSpan_[slot] = slot;
    return slot;
  }
  // Whether header, read one stride after the last repeat of slot, is one
  // more repeat of it.
  bool Repeats(int32_t slot, const RecordHeader& header) const {
    const TrackRecord& record = records_[slot];
    RecordHeader kept;
    kept.id = record.Id();
    kept.sectorCount = counts_[slot];
    kept.marks = record.Marks();
    kept.dataSize = record.dataSize;
    return RepeatPattern(kept) == RepeatPattern(header);
  }
  // Makes the more records after the last repeat of slot, which no walk
  // has linked it to, repeats of it; false when the store has no room for
  // where they lie.
  bool AddRepeats(int32_t slot, int32_t more);
  // Whether no walk has read a record at position.
  bool Unread(int32_t position) { return Find(position).slot == kNone; }
  // The record as a lookup answers it: the entry's, placed at its repeat.
  TrackRecord At(RecordRef ref) const {
    TrackRecord record = records_[ref.slot];
    record.position += ref.repeat * record.Stride();
    return record;
  }
  const TrackRecord& Entry(int32_t slot) const { return records_[slot]; }
  int32_t SectorCount(int32_t slot) const { return counts_[slot]; }
  int32_t RepeatCount(int32_t slot) const { return repeats_[slot]; }
  // The record after ref; slot kNone when no walk has read it.
  RecordRef Next(RecordRef ref) const {
    return ref.repeat + 1 < repeats_[ref.slot] ? RecordRef{ref.slot, ref.repeat + 1}
                                               : After(ref.slot);
  }
  // The record after the last repeat of slot: the first record of the
  // entry it is linked to, or the repeat of it that lies where slot's
  // last repeat ends.
  RecordRef After(int32_t slot) const {
    const int32_t next = next_[slot];
    if (next == kNone) {
      return RecordRef{kNone, 0};
    }
    const TrackRecord& record = records_[slot];
    const int32_t position = record.position + repeats_[slot] * record.Stride();
    const TrackRecord& following = records_[next];
    return RecordRef{next, following.position == position
                               ? 0
                               : (position - following.position) / following.Stride()};
  }
  // Links the last repeat of slot to the record after it.
  void Link(int32_t slot, RecordRef next) {
    next_[slot] = next.slot;
    // Only a record just read on, in the next slot and alone in its run,
    // lengthens the run of the one before it.
    const int32_t start = runStart_[slot];
    const int32_t following = next.slot;
    const bool joins = following == slot + 1 && next.repeat == 0 &&
                       counts_[following] == counts_[slot] && RunLast(start) == slot &&
                       runStart_[following] == following && RunLast(following) == following;
    if (joins) {
      runStart_[following] = start;
      runSpan_[start] = following;
      runSpan_[following] = RecordsBefore(slot) + repeats_[slot];
    }
  }
  // A record further along the chain from ref, at most limit steps on,
  // such that every record on the way there, and it, carries the same
  // sector count as ref; slot kNone when none is known. Sets steps to the
  // steps it lies on. A chain read in one go lies in consecutive slots,
  // so the records of one count in a row form a run that each entry
  // knows the start of, and its start knows the end of: walks that enter
  // a long chain at many records pass it in a jump or two each.
  RecordRef Jump(RecordRef ref, int32_t limit, int32_t& steps) const;

  // The records of a walk: count from first on, in entries entries.
  struct WalkRecords {
    RecordRef first;
    int32_t count;
    int32_t entries;
  };
  // Indexes the walk's records by identifier, the first of each kept;
  // FindIndexed then answers a lookup at once.
  void IndexWalk(const WalkRecords& walk);
  RecordRef FindIndexed(uint32_t id) const;

 private:
  static constexpr int32_t kGenerationBits = 32 - kSlotBits;
  static constexpr uint32_t kSlotMask = (uint32_t{1} << kSlotBits) - 1;
  // Each table is at most half full: it is made larger (and filled again)
  // before it would be more.
  static constexpr int32_t kSmallestTableBits = 10;
  static constexpr int32_t kPositionTableBits = kSlotBits + 1;
  static constexpr int32_t kPositionTableSize = int32_t{1} << kPositionTableBits;
  static_assert(kPositionTableSize >= 2 * kCapacity, "a full store fills the table at most half");
  // Entries of more than one record are found by the stretches of the
  // file their repeats lie in, each kStretchBits long: a repeat is listed
  // once a stretch it has a record in, so a run of empty records costs a
  // listing every 256 records, one of large records a listing a record.
  static constexpr int32_t kStretchBits = 12;
  static constexpr int32_t kStretchTableBits = kSlotBits;
  static constexpr int32_t kStretchTableSize = int32_t{1} << kStretchTableBits;
  // One walk lists at most a stretch a record.
  static_assert(kStretchTableSize >= 2 * kMaxWalkRecords, "one walk fills the table at most half");
  static constexpr int32_t kIdTableBits = kSlotBits;
  static constexpr int32_t kIdTableSize = int32_t{1} << kIdTableBits;
  static_assert(kIdTableSize >= 2 * kMaxWalkRecords, "one walk fills the index at most half");
  static int32_t TableBitsFor(int32_t entries);
  static int32_t StretchOf(int32_t position) { return position >> kStretchBits; }

  // A cell of the index by identifier: the walk's first record of the
  // identifier its entry carries; slot kNone: the cell is empty.
  using IdEntry = RecordRef;

  static uint32_t NextGeneration(uint32_t generation);
  RecordRef FindPublished(int32_t position);
  RecordRef FindInRepeats(int32_t position) const;
  uint32_t PositionTag(int32_t slot) const {
    return generation_ << kSlotBits | static_cast<uint32_t>(slot);
  }
  bool Current(uint32_t tag) const { return tag >> kSlotBits == generation_; }
  // Makes the records kept since the last time known to the table by
  // file offset. Only a look-up that might find one of them needs it: a
  // walk that goes on beyond every record read so far finds nothing, so
  // the records of a chain that only one walk enters are never hashed.
  void Publish();
  void Insert(int32_t slot);
  void RemakePositionTable(int32_t bits);
  bool MakeRoomForStretches(int32_t more);
  void RemakeStretchTable(int32_t bits);
  // The repeats of an entry from from on, before to.
  struct RepeatSpan {
    int32_t from;
    int32_t to;
  };
  int32_t ListRepeats(int32_t slot, RepeatSpan span, int32_t listed);
  int32_t RunLast(int32_t start) const { return runSpan_[start]; }
  int32_t RecordsBefore(int32_t slot) const { return runStart_[slot] == slot ? 0 : runSpan_[slot]; }

  int32_t used_ = 0;
  int32_t published_ = 0;  // records_[0, published_) are in byPosition_
  int32_t furthest_ = -1;  // the furthest offset of a record kept
  uint32_t generation_ = 1;
  int32_t positionBits_ = 0;  // the cells of byPosition_ in use: 2^positionBits_; 0 before any
  int32_t stretchBits_ = 0;   // the same for byStretch_
  int32_t stretchesListed_ = 0;
  int32_t idBits_ = 0;  // the same for byId_, made afresh for every walk indexed
  // Touched only as far as records are kept; left uninitialised like the
  // file window. The hash tables are emptied (every tag of generation 0)
  // when they are first needed: most images never need them.
  TrackRecord records_[kCapacity];
  uint16_t counts_[kCapacity];   // apart from records_: all that most steps read
  int32_t repeats_[kCapacity];   // the records in a row the entry stands for
  int32_t next_[kCapacity];      // the entry after the last repeat
  int32_t runStart_[kCapacity];  // the first slot of the run that slot is in
  // For the first slot of a run: its last; for any other: the records of
  // its run in the slots before it.
  int32_t runSpan_[kCapacity];
  uint32_t byPosition_[kPositionTableSize];
  // Tags as byPosition_'s: an entry is looked for under each stretch its
  // repeats lie in, and a cell answers when its entry holds the offset.
  uint32_t byStretch_[kStretchTableSize];
  IdEntry byId_[kIdTableSize];
};

}  // namespace d88
