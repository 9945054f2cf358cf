// Every read that the merge makes of a dump: the identifiers a track
// lists and the copy of one sector, each as the reader finds it (the
// first record of an identifier on a track is its copy).
#pragma once

#include <cstdint>

#include "console/globals.h"
#include "d88write/d88writer.h"
#include "merge/mergefacts.h"

namespace kalmido::merge {

// One copy of a sector as a dump holds it.
struct Copy {
  bool present = false;
  d88::SectorMarks marks;
  int32_t size = 0;  // data bytes read
  // The record's header as stored; read only where the copy is written.
  d88::RecordHeader stored;

  // All the bytes its size code gives.
  bool Full(const SectorId& id) const;
  // Read cleanly: full, with no deleted mark and status 0.
  bool Clean(const SectorId& id) const { return Full(id) && !marks.Any(); }
};

// A set of the distinct identifiers met on one track: an open table of
// 2^kBits slots, filled at most half, so a walk of any length costs a
// lookup a record, not a scan of those kept. Clear forgets them all by a
// new generation, not by emptying the table; a table is cleared before its
// first use.
template <int32_t kBits>
class IdSet {
 public:
  static constexpr int32_t kMostHeld = (1 << kBits) / 2;

  void Clear() {
    if (++generation_ == 0) {
      // Once in 2^32 clears a stamp could be mistaken: they start again.
      for (Slot& slot : slots_) {
        slot.generation = 0;
      }
      generation_ = 1;
    }
  }
  bool Contains(const SectorId& id) const { return Held(slots_[SlotOf(id.Word())]); }
  // True for an identifier not met since Clear; at most kMostHeld are.
  bool Insert(const SectorId& id) {
    const uint32_t key = id.Word();
    Slot& slot = slots_[SlotOf(key)];
    if (Held(slot)) {
      return false;
    }
    slot = Slot{generation_, key};
    return true;
  }

 private:
  static constexpr uint32_t kSlots = 1U << kBits;
  static constexpr int32_t kShift = 32 - kBits;
  static constexpr uint32_t kHashMultiplier = 2654435761U;  // Knuth's multiplicative hash

  struct Slot {
    uint32_t generation;  // the one that filled the slot
    uint32_t key;
  };
  bool Held(const Slot& slot) const { return slot.generation == generation_; }
  // The slot that holds key, or the empty one where it would go.
  uint32_t SlotOf(uint32_t key) const {
    uint32_t slot = (key * kHashMultiplier) >> kShift;
    while (Held(slots_[slot]) && slots_[slot].key != key) {
      slot = (slot + 1) & (kSlots - 1);
    }
    return slot;
  }

  uint32_t generation_ = 0;  // of the identifiers held; 0 before the first Clear
  Slot slots_[kSlots] = {};
};

// The identifiers a track holds: one page of table.
using TrackIds = IdSet<9>;
static_assert(TrackIds::kMostHeld >= kMaxTrackSectors, "a track's room fits");
// The identifiers a walk passes over past a track's room: only a walk of
// more than kMaxTrackSectors identifiers touches it. Fixed storage: it
// does not fit the stack.
using WalkIds = IdSet<17>;
static_assert(WalkIds::kMostHeld >= d88::kMaxWalkRecords, "a walk fits");

// Room for the data of any record.
constexpr int32_t kMaxCopyBytes = d88::kMaxRecordData;

// Reads the copy of sector id on track `track` of the source's disk into
// bytes (capacity bytes of room, kMaxCopyBytes unless said); absent when
// the track lists none.
Copy ReadCopy(Dumps& dumps, const Source& source, int32_t track, const SectorId& id, uint8_t* bytes,
              int32_t capacity = kMaxCopyBytes);

// The bytes a sector of the identifier's size code holds, as far as a
// copy can hold them.
int32_t CopyBytesFor(const SectorId& id);

// The bytes to read of a copy to tell whether it is full, all of them
// where it is: one past its size code's, none where no record holds
// that many.
int32_t BytesToTellFull(const SectorId& id);

// ReadCopy with the record's header as stored, for the copy written.
Copy ReadCopyToWrite(Dumps& dumps, const Source& source, int32_t track, const SectorId& id,
                     uint8_t* bytes);

// Where the walk of a track of the source's disk starts in its dump's
// file, -1 for a track that is absent: two sources of one dump whose
// track starts at one offset hold the same copies of it, one read.
int32_t TrackStart(Dumps& dumps, const Source& source, int32_t track);

// How far the reads of a track of the source's disk reach in its file:
// as D88Image::GetTrackReach says.
int32_t TrackReach(Dumps& dumps, const Source& source, int32_t track);

// The distinct identifiers of a track of the source's disk in stored
// order, a repeat counting only where first met, at most kMaxTrackSectors;
// leftOut counts the distinct identifiers that did not fit.
int32_t ListTrack(Dumps& dumps, const Source& source, int32_t track,
                  SectorId (&ids)[kMaxTrackSectors], int32_t& leftOut);

// Two copies hold the same bytes.
bool SameBytes(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize);

// Keeps the first failure that dump d's reader holds for its disk, before
// a selection starts the next disk's afresh.
void KeepFailure(Dumps& dumps, int32_t d);

// Finds the disks of dump d that lie past a broken header of its chain,
// and what the dump looks like where it is no D88 image, by kalmido-info's
// own reading of the dump into scan, and counts the disks found on after
// the chain's in dump. A read that fails there is the dump's.
void FindDisksPastBrokenHeader(Dumps& dumps, int32_t d, TransferBuffer& buffer, ImageFacts& scan,
                               DumpFacts& dump);

// Where the bytes of the source's disk lie, header and all, as far as its
// file holds them.
FileSpan SourceDiskSpan(Dumps& dumps, const Source& source);

// The print of those bytes.
FilePrint PrintSourceDisk(Dumps& dumps, const Source& source, TransferBuffer& buffer);

// Copies up to count bytes of the file of the source's dump from offset,
// with its disk selected, so that a failed read is the disk's; returns the
// bytes the file holds there.
int32_t ReadSourceBytes(Dumps& dumps, const Source& source, int32_t offset, uint8_t* bytes,
                        int32_t count);

// What the header of the source's disk says besides its layout.
d88write::DiskIdentity ReadIdentity(Dumps& dumps, const Source& source);

// The first read of each dump that failed, on stderr with the disk it
// happened on; returns the status it gives the run, which stops there.
int ReportDumpReadFailures(Dumps& dumps);

}  // namespace kalmido::merge
