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
  int32_t cleanCopies[kMaxCopies];  // sectors each source holds cleanly
};

// The winner among count copies of sector id, their bytes in bytes[i].
MergedSector WeighSector(const SectorId& id, const Copy* copies,
                         const uint8_t (*bytes)[kMaxCopyBytes], int32_t count);

// Weighs every track of the disk whose copies are sources.
void WeighDisk(Dumps& dumps, const DiskSources& sources, CopyBuffers& buffers, MergedDisk& merged);

}  // namespace kalmido::merge
