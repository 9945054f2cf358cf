// One track's sectors gathered over every revolution that reads it. Each
// ID is a slot, in the order found after the index; the n-th repeat of
// an ID in a revolution is the n-th slot of that ID. A copy whose data
// CRC holds wins its slot; without one, the copy most revolutions agree
// on byte for byte is kept, marked a data CRC error. A track read badly
// may be read again, its flux through a slower clock loop: that second
// pass adds to a slot only what reads better than the first pass did.
#pragma once

#include <cstdint>

#include "capture/fields.h"
#include "d88write/d88writer.h"

namespace capture {

constexpr int32_t kMaxSlots = 64;
constexpr int32_t kMaxCopies = 8;
constexpr int32_t kMaxSectorBytes = d88::kSizeCodeBase << kMaxReadSizeCode;
constexpr int32_t kTrackPoolBytes = kMaxSlots * kMaxCopies * kMaxSectorBytes;

// The D88 status bytes a decoded record carries.
constexpr uint8_t kStatusDataCrcError = 0xB0;
constexpr uint8_t kStatusNoDataMark = 0xF0;
constexpr uint8_t kDeletedData = 0x10;

// A track's sectors by the revolution that first read each with a good
// CRC: the first, only a later one, or none.
struct Rescues {
  int32_t firstRevolution = 0;
  int32_t laterRevolution = 0;
  int32_t noGoodCopy = 0;
};
// How the revolutions read one sector.
struct SectorReads {
  uint8_t id[d88::kSectorIdSize];
  uint8_t goodReads;  // revolutions that read it with a good CRC, up to 255
  bool laterOnly;     // the first revolution did not, a later one did
};

// The track index the IDs of a revolution name most (C x 2 + H); -1
// where none does, or past the last track.
int32_t NamedIndex(const RevolutionFields& fields);

class TrackVote {
 public:
  void Clear();
  void AddRevolution(const RevolutionFields& fields);
  // Some slot has no copy with a good CRC: a sector read with errors, or
  // an ID without its data.
  bool ReadsBadly() const;
  // The revolutions are given again, from the first, as the second pass
  // reads them: a slot the first pass read well takes nothing of them,
  // one it read with bad CRCs only a good copy, one it read no data of
  // any copy.
  void BeginSecondPass();
  // Revolutions recorded that read no ID: they count, adding nothing.
  void SkipRevolutions(int32_t count) { revolutions_ += count; }
  int32_t SlotCount() const { return slotCount_; }
  // The record of slot i and its data (null where it has none).
  const uint8_t* Record(int32_t i, d88::RecordHeader& header) const;
  // How the slots were read: a good copy in the first revolution, only in
  // a later one, or none, added to the counts.
  void CountRescues(Rescues& rescues) const;
  // How the revolutions read slot i.
  void Reads(int32_t i, SectorReads& reads) const;

 private:
  struct Copy {
    int32_t offset;
    int32_t size;
    bool deleted;
    bool good;
    int32_t votes;
  };
  // What the second pass may add to a slot.
  enum class Wants { kNothing, kGoodCopy, kAnyCopy };
  struct Slot {
    uint8_t id[d88::kSectorIdSize];
    int32_t occurrence;
    int32_t position;
    bool fm;
    int32_t copyCount;
    Copy copies[kMaxCopies];
    int32_t firstGood;  // the revolution that first read it well; -1: none
    int32_t goodReads;  // the revolutions that read it with a good CRC
    Wants wants;
  };

  Slot* FindSlot(const FoundSector& sector, int32_t occurrence);
  Slot* NewSlot(const FoundSector& sector, int32_t occurrence);
  void AddCopy(Slot& slot, const FoundSector& sector, const uint8_t* data);
  bool Takes(const Slot& slot, const FoundSector& sector) const;
  static const Copy* Winner(const Slot& slot);

  Slot slots_[kMaxSlots] = {};
  int32_t slotCount_ = 0;
  // Written before it is read, as far as poolUsed_: no initializer, so
  // that making a vote writes none of its room.
  uint8_t pool_[kTrackPoolBytes];
  int32_t poolUsed_ = 0;
  int32_t revolutions_ = 0;  // added since Clear or the second pass began
  bool secondPass_ = false;
};

}  // namespace capture
