/*
 * Merges the sectors found in several revolutions of one track into slots, one per ID and
 * occurrence, kept in order of position. AddRevolution files the data as copies in a shared pool,
 * and Record hands out a slot's good copy or, failing that, the damaged one most often read alike.
 * ReadsBadly tells whether a slot still lacks a good read; after BeginSecondPass, AddRevolution
 * adds data only to such slots. NamedIndex stands apart and tells from the IDs which track was
 * read.
 */
#include "capture/trackvote.h"

#include <cstring>

namespace capture {

namespace {

constexpr int32_t kHeads = 2;
constexpr int32_t kMaxCounted = UINT8_MAX;

bool SameId(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, d88::kSectorIdSize) == 0;
}

// How many sectors before sector i of the revolution carry its ID.
int32_t Occurrence(const RevolutionFields& fields, int32_t i) {
  // IDs A, B, A give 0, 0, 1, so two sectors sharing an ID get separate slots instead of voting
  // against each other.
  int32_t before = 0;
  for (int32_t j = 0; j < i; ++j) {
    before += SameId(fields.sectors[j].id, fields.sectors[i].id) ? 1 : 0;
  }
  return before;
}

}  // namespace

void TrackVote::Clear() {
  slotCount_ = 0;
  poolUsed_ = 0;
  revolutions_ = 0;
  secondPass_ = false;
}

// False also for a track with no slots at all.
bool TrackVote::ReadsBadly() const {
  for (int32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].firstGood < 0) {
      return true;
    }
  }
  return false;
}

// Slots with a good read take no more data, those with only damaged copies wait for a good one,
// and those with no data take either.
void TrackVote::BeginSecondPass() {
  for (int32_t i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[i];
    slot.wants = slot.firstGood >= 0  ? Wants::kNothing
                 : slot.copyCount > 0 ? Wants::kGoodCopy
                                      : Wants::kAnyCopy;
  }
  // Counting restarts, so firstGood of a slot rescued in this pass is a revolution number within
  // the pass.
  revolutions_ = 0;
  secondPass_ = true;
}

bool TrackVote::Takes(const Slot& slot, const FoundSector& sector) const {
  return !secondPass_ || slot.wants == Wants::kAnyCopy ||
         (slot.wants == Wants::kGoodCopy && sector.dataGood);
}

TrackVote::Slot* TrackVote::FindSlot(const FoundSector& sector, int32_t occurrence) {
  for (int32_t i = 0; i < slotCount_; ++i) {
    if (SameId(slots_[i].id, sector.id) && slots_[i].occurrence == occurrence) {
      return &slots_[i];
    }
  }
  return nullptr;
}

// A slot first seen in this revolution goes where its ID lies among the
// others.
TrackVote::Slot* TrackVote::NewSlot(const FoundSector& sector, int32_t occurrence) {
  if (slotCount_ == kMaxSlots) {
    return nullptr;
  }
  int32_t at = slotCount_;
  // Later slots move up one: with positions 100 and 300 held, 200 goes between them. This shifts
  // slots in place, so a Slot pointer obtained earlier may then name another sector.
  while (at > 0 && slots_[at - 1].position > sector.position) {
    slots_[at] = slots_[at - 1];
    --at;
  }
  Slot& slot = slots_[at];
  std::memcpy(slot.id, sector.id, d88::kSectorIdSize);
  slot.occurrence = occurrence;
  slot.position = sector.position;
  slot.fm = sector.fm;
  // The entry may still hold the slot just moved up, so its counts are reset; copies beyond
  // copyCount are not read.
  slot.copyCount = 0;
  slot.firstGood = -1;
  slot.goodReads = 0;
  slot.wants = Wants::kAnyCopy;
  ++slotCount_;
  return &slot;
}

void TrackVote::AddCopy(Slot& slot, const FoundSector& sector, const uint8_t* data) {
  for (int32_t i = 0; i < slot.copyCount; ++i) {
    Copy& copy = slot.copies[i];
    if (copy.good) {
      return;  // a good copy is never outvoted
    }
  }
  // Only damaged data is matched for a vote. A good read gets its own copy even if its bytes equal
  // a damaged one, since the good flag is what Winner looks for.
  for (int32_t i = 0; i < slot.copyCount && !sector.dataGood; ++i) {
    Copy& copy = slot.copies[i];
    if (copy.size == sector.dataSize && copy.deleted == sector.deleted &&
        std::memcmp(pool_ + copy.offset, data, static_cast<size_t>(copy.size)) == 0) {
      ++copy.votes;
      return;
    }
  }
  if (slot.copyCount == kMaxCopies || sector.dataSize > kTrackPoolBytes - poolUsed_) {
    return;
  }
  Copy& copy = slot.copies[slot.copyCount++];
  copy = Copy{poolUsed_, sector.dataSize, sector.deleted, sector.dataGood, 1};
  std::memcpy(pool_ + poolUsed_, data, static_cast<size_t>(sector.dataSize));
  poolUsed_ += sector.dataSize;
}

void TrackVote::AddRevolution(const RevolutionFields& fields) {
  for (int32_t i = 0; i < fields.count; ++i) {
    const FoundSector& sector = fields.sectors[i];
    const int32_t occurrence = Occurrence(fields, i);
    Slot* slot = FindSlot(sector, occurrence);
    slot = slot != nullptr ? slot : NewSlot(sector, occurrence);
    if (slot != nullptr && sector.hasData && Takes(*slot, sector)) {
      AddCopy(*slot, sector, fields.data + sector.dataOffset);
      if (sector.dataGood) {
        slot->firstGood =
            slot->firstGood < 0 || revolutions_ < slot->firstGood ? revolutions_ : slot->firstGood;
        ++slot->goodReads;
      }
    }
  }
  // Counted even when the revolution held no sectors, so firstGood stays in step with the
  // revolutions given.
  ++revolutions_;
}

// Adds to the counts already in rescues, so several tracks can be summed.
void TrackVote::CountRescues(Rescues& rescues) const {
  for (int32_t i = 0; i < slotCount_; ++i) {
    const int32_t good = slots_[i].firstGood;
    rescues.firstRevolution += good == 0 ? 1 : 0;
    rescues.laterRevolution += good > 0 ? 1 : 0;
    rescues.noGoodCopy += good < 0 ? 1 : 0;
  }
}

void TrackVote::Reads(int32_t i, SectorReads& reads) const {
  const Slot& slot = slots_[i];
  std::memcpy(reads.id, slot.id, d88::kSectorIdSize);
  reads.goodReads =
      static_cast<uint8_t>(slot.goodReads < kMaxCounted ? slot.goodReads : kMaxCounted);
  // False also when no revolution read it well, firstGood then being -1.
  reads.laterOnly = slot.firstGood > 0;
}

// The index most IDs agree on, cylinder x 2 + head: C 5, H 1 gives 11. A tie goes to the one found
// first; no IDs, or an index past the last track, gives -1.
int32_t NamedIndex(const RevolutionFields& fields) {
  const auto indexOf = [&fields](int32_t i) {
    return fields.sectors[i].id[0] * kHeads + fields.sectors[i].id[1];
  };
  int32_t best = -1;
  int32_t bestVotes = 0;
  for (int32_t i = 0; i < fields.count; ++i) {
    int32_t votes = 0;
    for (int32_t j = 0; j < fields.count; ++j) {
      votes += indexOf(j) == indexOf(i) ? 1 : 0;
    }
    if (votes > bestVotes) {
      best = indexOf(i);
      bestVotes = votes;
    }
  }
  return best < d88::kTrackCount ? best : -1;
}

const TrackVote::Copy* TrackVote::Winner(const Slot& slot) {
  const Copy* winner = nullptr;
  for (int32_t i = 0; i < slot.copyCount; ++i) {
    const Copy& copy = slot.copies[i];
    if (copy.good) {
      return &copy;
    }
    // On equal votes the copy stored earlier stays.
    winner = winner == nullptr || copy.votes > winner->votes ? &copy : winner;
  }
  return winner;
}

const uint8_t* TrackVote::Record(int32_t i, d88::RecordHeader& header) const {
  const Slot& slot = slots_[i];
  header = d88::RecordHeader();
  header.id = d88::DecodeSectorId(slot.id);
  header.sectorCount = slotCount_;
  header.density = slot.fm ? d88::kSingleDensity : d88::kDoubleDensity;
  const Copy* copy = Winner(slot);
  if (copy == nullptr) {
    header.marks.status = kStatusNoDataMark;
    return nullptr;
  }
  header.marks.deletedData = copy->deleted ? kDeletedData : 0;
  header.marks.status = copy->good ? 0 : kStatusDataCrcError;
  header.dataSize = copy->size;
  // Points into the pool, so it holds only until the pool is filled anew after Clear.
  return pool_ + copy->offset;
}

}  // namespace capture
