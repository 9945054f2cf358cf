// One track's sectors gathered over every revolution that reads it. Each
// ID is a slot, in the order found after the index; the n-th repeat of
// an ID in a revolution is the n-th slot of that ID. A copy whose data
// CRC holds wins its slot; without one, the copy most revolutions agree
// on byte for byte is kept, marked a data CRC error.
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

class TrackVote {
 public:
  void Clear();
  void AddRevolution(const RevolutionFields& fields);
  // The track index the IDs name most (C x 2 + H); -1 where none.
  int32_t NamedIndex() const;
  int32_t SlotCount() const { return slotCount_; }
  // The record of slot i and its data (null where it has none).
  const uint8_t* Record(int32_t i, d88::RecordHeader& header) const;
  // How the slots were read: a good copy in the first revolution, only in
  // a later one, or none, added to the counts.
  void CountRescues(Rescues& rescues) const;

 private:
  struct Copy {
    int32_t offset;
    int32_t size;
    bool deleted;
    bool good;
    int32_t votes;
  };
  struct Slot {
    uint8_t id[d88::kSectorIdSize];
    int32_t occurrence;
    int32_t position;
    bool fm;
    int32_t copyCount;
    Copy copies[kMaxCopies];
    int32_t firstGood;  // the revolution that first read it well; -1: none
  };

  Slot* FindSlot(const FoundSector& sector, int32_t occurrence);
  Slot* NewSlot(const FoundSector& sector, int32_t occurrence);
  void AddCopy(Slot& slot, const FoundSector& sector, const uint8_t* data);
  static const Copy* Winner(const Slot& slot);

  Slot slots_[kMaxSlots] = {};
  int32_t slotCount_ = 0;
  uint8_t pool_[kTrackPoolBytes] = {};
  int32_t poolUsed_ = 0;
  int32_t revolutions_ = 0;  // added since Clear
};

}  // namespace capture
