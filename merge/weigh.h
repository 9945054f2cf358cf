// Weighing every copy of every sector of one disk of the set: the merged
// track holds each identifier that any copy's track lists, and for each
// the copy that wins it.
#pragma once

#include "merge/copies.h"
#include "merge/mergefacts.h"

namespace kalmido::merge {

// The room a track's weighing reads into: each copy's identifiers and the
// bytes of each copy of one sector.
struct CopyBuffers {
  SectorId listings[kMaxCopies][kMaxTrackSectors];
  int32_t listed[kMaxCopies];
  uint8_t bytes[kMaxCopies][kMaxCopyBytes];
};

// One disk of the set as merged, before it is written.
struct MergedDisk {
  DiskSources sources;
  MergedTrack tracks[d88::kTrackCount];
  int32_t cleanCopies[kMaxCopies];    // sectors each source holds cleanly
  int32_t markedCopies[kMaxCopies];   // and marked by the imaging drive
  int32_t missingCopies[kMaxCopies];  // and lacks
};

// The copies of one sector weighed together: copy i holds bytes[i], and
// twins[i] is the first source whose disk holds the same bytes as its own.
struct Ballot {
  const Copy* copies;
  const uint8_t (*bytes)[kMaxCopyBytes];
  const int8_t* twins;
  int32_t count;
};

// The winner among the ballot's copies of sector id.
MergedSector WeighSector(const SectorId& id, const Ballot& ballot);

// Weighs every track of the disk whose copies are sources.
void WeighDisk(Dumps& dumps, const DiskSources& sources, CopyBuffers& buffers, MergedDisk& merged);

}  // namespace kalmido::merge
