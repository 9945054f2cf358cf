// Sector runs and the track listing: reads that span several sectors of the
// selected disk, built on the record walk of d88image.cpp.
#include <algorithm>

#include "d88/d88image.h"

namespace d88 {

namespace {

// No sector of a disk is numbered near INT32_MAX, so a run never gets
// there; holding the value keeps the step defined for any address.
int32_t Increment(int32_t value) { return value < INT32_MAX ? value + 1 : value; }

}  // namespace

SectorAddress NextSectorAddress(SectorAddress address, SectorRange range) {
  if (address.r != range.last) {
    address.r = Increment(address.r);
    return address;
  }
  address.track = Increment(address.track);
  if (address.h == 0) {
    address.h = 1;
  } else {
    address.h = 0;
    address.c = Increment(address.c);
  }
  address.r = range.first;
  return address;
}

// ReadSectors and the run it stands on are all that reads the stored
// sector range: every other run names its own.
int32_t D88Image::ReadSectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                              uint8_t* buffer, int32_t length) {
  return ReadStoredRangeRun(SectorAddress{track, c, h, r}, n, buffer, length).bytes;
}

ReadOutcome D88Image::ReadStoredRangeRun(const SectorAddress& start, int32_t sizeCode,
                                         uint8_t* buffer, int32_t length) {
  return ReadThrough(start, sizeCode, sectorRange_, buffer, length);
}

ReadOutcome D88Image::ReadRun(const SectorRun& run, uint8_t* buffer, int32_t length) {
  return ReadThrough(run.start, run.sizeCode, run.range, buffer, length);
}

ReadOutcome D88Image::ReadThrough(const SectorAddress& start, int32_t sizeCode,
                                  const SectorRange& range, uint8_t* buffer, int32_t length) {
  SettleFailure();
  if (sizeCode < 0 || sizeCode > kMaxSizeCode) {
    return OutcomeOf(0);
  }
  const int32_t chunk = kSizeCodeBase << sizeCode;
  SectorAddress at = start;
  int32_t done = 0;
  while (done < length) {
    const int32_t wanted = std::min(chunk, length - done);
    if (CopySector(at, sizeCode, buffer + done, wanted) < wanted) {
      break;
    }
    done += wanted;
    at = NextSectorAddress(at, range);
  }
  return OutcomeOf(done);
}

int32_t D88Image::ReadSectorIds(int32_t track, uint8_t* buffer, int32_t capacity) {
  return ListWalkIds(track, IdBuffer{buffer, capacity}, false);
}

int32_t D88Image::ReadSectorIdsOnce(int32_t track, uint8_t* buffer, int32_t capacity) {
  return ListWalkIds(track, IdBuffer{buffer, capacity}, true);
}

// The identifiers of the walk that lookups on the track use, an entry at
// a time: its repeats that the walk passes, or, once, its identifier
// where it differs from the one listed before.
int32_t D88Image::ListWalkIds(int32_t track, IdBuffer out, bool once) {
  const TrackCache* walked = WalkTrack(track);
  if (walked == nullptr) {
    return 0;
  }
  int32_t written = 0;
  bool listedAny = false;
  uint32_t previous = 0;
  RecordRef ref = walked->first;
  for (int32_t k = 0; k < walked->count; ref = store_.After(ref.slot)) {
    const TrackRecord& entry = store_.Entry(ref.slot);
    const int32_t passed = std::min(store_.RepeatCount(ref.slot) - ref.repeat, walked->count - k);
    k += passed;
    const bool again = listedAny && entry.IdWord() == previous;
    const int32_t listed = once ? (again ? 0 : 1) : passed;
    for (int32_t i = 0; i < listed; ++i) {
      if (out.capacity - written < kSectorIdSize) {
        return written;
      }
      EncodeSectorId(entry.Id(), out.bytes + written);
      written += kSectorIdSize;
    }
    listedAny = true;
    previous = entry.IdWord();
  }
  return written;
}

}  // namespace d88
