// The facts of kalmido-info's track listing: a disk's present tracks and
// the identifiers of each track's records in stored order, gathered one
// track at a time, since a hostile track may list tens of thousands.
#pragma once

#include <cstdint>

#include "capture/diskdecode.h"
#include "console/globals.h"
#include "d88/d88image.h"

namespace kalmido {

// Room to mark the repeated records of the longest track listing that the
// transfer buffer holds.
struct TrackScratch {
  static constexpr int32_t kMaxListed = kBufferSize / d88::kSectorIdSize;
  bool repeated[kMaxListed];
  uint64_t keyed[kMaxListed];
};

struct ListingFacts {
  int32_t index = 0;  // the disk's position in the image
  int32_t presentTracks = 0;
  // The capture the image was decoded from; null for a D88 image.
  const capture::CaptureSummary* capture = nullptr;
};

// One track's records: identifiers C, H, R, N in the transfer buffer, and
// which of them repeat an earlier record's, in the scratch.
struct TrackFacts {
  int32_t track = 0;
  int32_t records = 0;
  const uint8_t* ids = nullptr;
  const bool* repeated = nullptr;
  // How the capture the image was decoded from read it; null for a D88
  // image.
  const capture::TrackReads* capture = nullptr;
};

// Prepares disk `index` of image for its listing.
ListingFacts GatherListing(d88::D88Image& image, TransferBuffer& buffer, int32_t index);

// The records of a track of the prepared disk; false for a track that
// lists none.
bool GatherTrack(d88::D88Image& image, TransferBuffer& buffer, TrackScratch& scratch, int32_t track,
                 TrackFacts& facts);

}  // namespace kalmido
