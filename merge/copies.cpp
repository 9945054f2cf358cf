/*
 * Serves reads of sector copies, track listings, boot sectors and header fields from a set of
 * dumps, each with one reader that has one disk selected at a time. Most reads go through
 * SelectSource, which switches the reader only when the source names another disk. A switch first
 * saves any read error into dumps.failures, where the earliest one per dump stays.
 * ReportDumpReadFailures turns those records into messages and an exit status once reading is
 * done.
 */
#include "merge/copies.h"

#include <cstring>

#include "checker/sentences.h"
#include "console/exitstatus.h"
#include "console/messages.h"
#include "set/diskpreparation.h"

namespace kalmido::merge {

namespace {

// Keeps the first failure that dump d's reader holds for its disk, before
// a selection starts the next disk's afresh.
void KeepFailure(Dumps& dumps, int32_t d) {
  const d88::D88Image& image = *dumps.images[d];
  DumpFailure& kept = dumps.failures[d];
  if (!kept.failed && image.HasReadError()) {
    kept = DumpFailure{true, image.GetDiskIndex(), image.GetReadError()};
  }
}

// Sources of one dump share its reader, so the reference serves this source only until another
// disk of that dump is selected.
d88::D88Image& SelectSource(Dumps& dumps, const Source& source) {
  d88::D88Image& image = *dumps.images[source.dump];
  // Selecting loads the header again; the disk already selected needs none.
  if (image.GetDiskIndex() != source.disk) {
    KeepFailure(dumps, source.dump);
    image.SelectDisk(source.disk);
  }
  return image;
}

// The bytes a sector of size code n holds; -1 for a code whose size is
// no int32.
int32_t SectorBytes(uint8_t n) { return n <= d88::kMaxSizeCode ? d88::kSizeCodeBase << n : -1; }

bool Listed(const SectorId* ids, int32_t count, const SectorId& id) {
  for (int32_t i = 0; i < count; ++i) {
    if (ids[i] == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The match is exact: with n 1, 256 bytes are full, while 255 or 257 are not.
bool Copy::Full(const SectorId& id) const { return present && size == SectorBytes(id.n); }

Copy ReadCopy(Dumps& dumps, const Source& source, int32_t track, const SectorId& id,
              uint8_t* bytes) {
  d88::D88Image& image = SelectSource(dumps, source);
  Copy copy;
  const d88::SectorAddress at{track, id.c, id.h, id.r};
  // The marks decide presence; when no record matches, bytes is left untouched.
  copy.present = image.ReadSectorMarks(at, id.n, copy.marks);
  if (copy.present) {
    copy.size = image.ReadSectorAt(at, id.n, bytes, kMaxCopyBytes).bytes;
  }
  return copy;
}

// Adds to leftOut without resetting it, so a caller can total several tracks but must initialise
// it.
int32_t ListTrack(Dumps& dumps, const Source& source, int32_t track,
                  SectorId (&ids)[kMaxTrackSectors], int32_t& leftOut) {
  d88::D88Image& image = SelectSource(dumps, source);
  d88::TrackShape shape;
  if (!image.InspectTrack(track, shape)) {
    return 0;
  }
  uint8_t listing[kMaxTrackSectors * d88::kSectorIdSize];
  const int32_t listed = image.ReadSectorIds(track, listing, sizeof listing) / d88::kSectorIdSize;
  leftOut += shape.records - listed;
  int32_t count = 0;
  for (int32_t k = 0; k < listed; ++k) {
    const int32_t offset = k * d88::kSectorIdSize;
    const uint8_t* at = listing + offset;
    const SectorId id{at[d88::kRecordCylinderOffset], at[d88::kRecordHeadOffset],
                      at[d88::kRecordSectorOffset], at[d88::kRecordSizeCodeOffset]};
    // Dropping repeats keeps count at or below listed, which the listing's room bounds, so ids
    // cannot overflow.
    if (!Listed(ids, count, id)) {
      ids[count++] = id;
    }
  }
  return count;
}

// Sizes 0 and 1 count as filler, since the loop has nothing to compare.
bool IsFiller(const uint8_t* bytes, int32_t size) {
  for (int32_t i = 1; i < size; ++i) {
    if (bytes[i] != bytes[0]) {
      return false;
    }
  }
  return true;
}

bool SameBytes(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize) {
  return aSize == bSize && std::memcmp(a, b, static_cast<size_t>(aSize)) == 0;
}

int32_t ReadBootSector(Dumps& dumps, int32_t d, int32_t p, uint8_t* boot) {
  // PrepareDisk gets the reader directly, bypassing SelectSource, so the pending failure is saved
  // here.
  KeepFailure(dumps, d);
  return PrepareDisk(*dumps.images[d], p, boot);
}

d88write::DiskIdentity ReadIdentity(Dumps& dumps, const Source& source) {
  d88::D88Image& image = SelectSource(dumps, source);
  d88write::DiskIdentity identity;
  std::memcpy(identity.name, image.GetDiskName(), sizeof identity.name);
  identity.mediaType = static_cast<uint8_t>(image.GetMediaType());
  image.ReadBytes(image.GetDiskOffset() + d88write::kWriteProtectOffset, &identity.writeProtect,
                  sizeof identity.writeProtect);
  return identity;
}

int ReportDumpReadFailures(Dumps& dumps) {
  int status = kExitSuccess;
  for (int32_t d = 0; d < dumps.count; ++d) {
    // A failure on the disk selected last has had no later switch to save it.
    KeepFailure(dumps, d);
    const DumpFailure& kept = dumps.failures[d];
    if (kept.failed) {
      ReportReadError(kept.error, ImageName(dumps.paths[d]), kept.disk);
      status = kExitReadFailed;
    }
  }
  return status;
}

}  // namespace kalmido::merge
