#include "checker/listing.h"

#include <algorithm>
#include <cstddef>

#include "set/diskpreparation.h"
#include "survey/facts.h"

namespace kalmido {

namespace {

uint32_t IdAt(const TransferBuffer& buffer, int32_t k) {
  const uint8_t* id = buffer + static_cast<ptrdiff_t>(k) * d88::kSectorIdSize;
  return static_cast<uint32_t>(id[0]) << 24 | static_cast<uint32_t>(id[1]) << 16 |
         static_cast<uint32_t>(id[2]) << 8 | id[3];
}

// Marks every record whose identifiers an earlier record of the track
// already carries. Sorting (identifier, position) pairs keeps it
// O(n log n) for tracks of tens of thousands of records.
void MarkRepeats(const TransferBuffer& buffer, TrackScratch& scratch, int32_t records) {
  for (int32_t k = 0; k < records; ++k) {
    scratch.keyed[k] = static_cast<uint64_t>(IdAt(buffer, k)) << 32 | static_cast<uint32_t>(k);
    scratch.repeated[k] = false;
  }
  std::sort(scratch.keyed, scratch.keyed + records);
  for (int32_t i = 1; i < records; ++i) {
    if (scratch.keyed[i] >> 32 == scratch.keyed[i - 1] >> 32) {
      scratch.repeated[scratch.keyed[i] & 0xFFFFFFFFU] = true;
    }
  }
}

}  // namespace

ListingFacts GatherListing(d88::D88Image& image, TransferBuffer& buffer, int32_t index) {
  ListingFacts facts;
  facts.index = index;
  PrepareDisk(image, index, buffer);
  facts.presentTracks = CountPresentTracks(image);
  return facts;
}

bool GatherTrack(d88::D88Image& image, TransferBuffer& buffer, TrackScratch& scratch, int32_t track,
                 TrackFacts& facts) {
  const int32_t bytes = image.ReadSectorIds(track, buffer, kBufferSize);
  if (bytes <= 0) {
    return false;
  }
  facts.track = track;
  facts.records = bytes / d88::kSectorIdSize;
  facts.ids = buffer;
  MarkRepeats(buffer, scratch, facts.records);
  facts.repeated = scratch.repeated;
  return true;
}

}  // namespace kalmido
