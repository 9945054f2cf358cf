// Weighing every copy of every sector of one disk of the set: the merged
// track holds each identifier that any copy's track lists, and for each
// the copy that wins it.
#pragma once

#include "merge/dumpreads.h"
#include "merge/mergefacts.h"
#include "survey/shelf.h"

namespace kalmido::merge {

// The tracks whose copies the weighing reads in one visit to each
// source: a dump's disks lie apart, and turning between them for every
// track of 16 sources in one dump costs a jump of the reader each time.
constexpr int32_t kBatchTracks = 8;

// One source's copies of the sectors of a batch of merged tracks, read in
// one visit to its disk: track by track, each track's smallest first, as
// many as fit the room, the rest one by one into spill as they are
// weighed. Real tracks fit many times over; one huge record leaves the
// others in room.
struct SourceCopies {
  static constexpr int32_t kNotHeld = -1;
  static constexpr int32_t kRoomSize = 2 * kMaxCopyBytes;
  static constexpr int32_t kMostCopies = kBatchTracks * kMaxTrackSectors;
  // By the sector's place among the batch's merged sectors, so that the
  // few sectors of real tracks lie together.
  Copy copies[kMostCopies] = {};
  // Where in room each copy's bytes lie, or kNotHeld.
  int32_t at[kMostCopies] = {};
  uint8_t room[kRoomSize] = {};
  uint8_t spill[kMaxCopyBytes] = {};
};

// What the copies of each source held of one track.
struct SourceCounts {
  int32_t clean[kMaxCopies] = {};
  int32_t marked[kMaxCopies] = {};
  int32_t missing[kMaxCopies] = {};
};

// The distinct identifiers one source's track lists, and how many past
// the room were left out.
struct TrackListing {
  SectorId ids[kMaxTrackSectors] = {};
  int32_t listed = 0;
  int32_t leftOut = 0;
};

// The room a batch of tracks is weighed in: of every track of the disk,
// where each source's starts and what its copies held; of each track of
// the batch, the track it repeats, each source's listing and the source
// whose copies its own are; each source's copies, and the identifiers a
// merged track holds.
struct CopyBuffers {
  int32_t starts[d88::kTrackCount][kMaxCopies] = {};
  SourceCounts counts[d88::kTrackCount] = {};
  // An earlier track whose every source starts where this one's does,
  // whose weighing this track's is; -1 where none does.
  int32_t repeats[kBatchTracks] = {};
  // Where its merged sectors begin among the batch's.
  int32_t firstCopy[kBatchTracks] = {};
  TrackListing listings[kBatchTracks][kMaxCopies] = {};
  // Itself, or an earlier source of the same dump whose track starts
  // where its own does: one read of the same records.
  int32_t sameAs[kBatchTracks][kMaxCopies] = {};
  SourceCopies sources[kMaxCopies] = {};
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
