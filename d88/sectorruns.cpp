// Sector runs and the track listing: reads that span several sectors of the
// selected disk, built on the record walk of d88image.cpp.
#include <algorithm>

#include "d88/d88image.h"

namespace d88 {

namespace {

// The sector address that follows (track, c, h, r) in a run. Every value
// stepped here belongs to a sector that was just found, so each is at most
// 255 and no increment can overflow.
void StepToNextSector(int32_t& track, int32_t& c, int32_t& h, int32_t& r, int32_t firstSector,
                      int32_t lastSector) {
  if (r != lastSector) {
    ++r;
    return;
  }
  ++track;
  if (h == 0) {
    h = 1;
  } else {
    h = 0;
    ++c;
  }
  r = firstSector;
}

}  // namespace

int32_t D88Image::ReadSectors(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                              uint8_t* buffer, int32_t length) {
  if (n < 0 || n > kMaxSizeCode) {
    return 0;
  }
  const int32_t chunk = kSizeCodeBase << n;
  int32_t done = 0;
  while (done < length) {
    const int32_t wanted = std::min(chunk, length - done);
    if (ReadSector(track, c, h, r, n, buffer + done, wanted) < wanted) {
      return done;
    }
    done += wanted;
    StepToNextSector(track, c, h, r, firstSector_, lastSector_);
  }
  return done;
}

int32_t D88Image::ReadSectorIds(int32_t track, uint8_t* buffer, int32_t capacity) {
  TrackWalk walk;
  if (!StartTrackWalk(track, walk)) {
    return 0;
  }
  int32_t written = 0;
  RecordHeader record;
  while (capacity - written >= kSectorIdSize && ReadRecordHeader(walk, record)) {
    if (record.sectorCount == 0) {
      break;  // as for ReadSector, a record with sector count 0 ends the track
    }
    std::copy(record.id, record.id + kSectorIdSize, buffer + written);
    written += kSectorIdSize;
    if (IsLastRecord(walk, record) || !AdvanceWalk(walk, record)) {
      break;
    }
  }
  return written;
}

}  // namespace d88
