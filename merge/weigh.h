// Weighing every copy of every sector of one disk of the set: the merged
// track holds each identifier that any copy's track lists, and for each
// the copy that wins it.
#pragma once

#include "merge/dumpreads.h"
#include "merge/mergefacts.h"
#include "survey/shelf.h"

namespace kalmido::merge {

// One source's copies of the sectors of a merged track, read in one visit
// to its disk: the smallest first, as many as fit the room, the rest one
// by one into spill as they are weighed. A real track fits many times
// over; selecting disks back and forth costs a disk's header and a walk
// of the track each time, so one huge record leaves the others in room.
struct TrackCopies {
  static constexpr int32_t kNotHeld = -1;
  Copy copies[kMaxTrackSectors] = {};
  int32_t at[kMaxTrackSectors] = {};  // where in room each copy's bytes lie, or kNotHeld
  uint8_t room[kMaxCopyBytes] = {};
  uint8_t spill[kMaxCopyBytes] = {};
};

// What the copies of each source held of one track.
struct SourceCounts {
  int32_t clean[kMaxCopies] = {};
  int32_t marked[kMaxCopies] = {};
  int32_t missing[kMaxCopies] = {};
};

// The room a track's weighing reads into: each copy's identifiers and
// the copies of each source, and the identifiers the merged track holds;
// and of every track of the disk, where each source's starts and what its
// copies held.
struct CopyBuffers {
  int32_t starts[d88::kTrackCount][kMaxCopies] = {};
  SourceCounts counts[d88::kTrackCount] = {};
  SectorId listings[kMaxCopies][kMaxTrackSectors] = {};
  int32_t listed[kMaxCopies] = {};
  int32_t leftOut[kMaxCopies] = {};  // each listing's identifiers past the room
  // The source whose copies of the track each source's are: itself, or
  // an earlier source of the same dump whose track starts where its own
  // does.
  int32_t sameAs[kMaxCopies] = {};
  TrackCopies tracks[kMaxCopies] = {};
  TrackIds merged = {};
};

// Room for the sectors of every track of a disk, one track after
// another, each made as the weighing comes to it: 164 tracks of room made
// for every disk would cost more than weighing a real one.
using SectorShelf = Shelf<MergedSector, d88::kTrackCount * kMaxTrackSectors>;

// One disk of the set as merged, before it is written.
struct MergedDisk {
  DiskSources sources;
  MergedTrack tracks[d88::kTrackCount];
  SectorShelf sectors;                // every track's, in track order
  int32_t cleanCopies[kMaxCopies];    // sectors each source holds cleanly
  int32_t markedCopies[kMaxCopies];   // and marked by the imaging drive
  int32_t missingCopies[kMaxCopies];  // and lacks
};

// The copies of one sector weighed together: copy i holds bytes[i], and
// twins[i] is the first source whose disk holds the same bytes as its own.
struct Ballot {
  const Copy* copies;
  const uint8_t* const* bytes;
  const int8_t* twins;
  int32_t count;
};

// The winner among the ballot's copies of sector id.
MergedSector WeighSector(const SectorId& id, const Ballot& ballot);

// Weighs every track of the disk whose copies are sources.
void WeighDisk(Dumps& dumps, const DiskSources& sources, CopyBuffers& buffers, MergedDisk& merged);

}  // namespace kalmido::merge
