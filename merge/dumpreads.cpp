#include "merge/dumpreads.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "console/exitstatus.h"
#include "console/messages.h"
#include "report/words.h"

namespace kalmido::merge {

// A disk found off the chain has no position: its failure is the image's,
// as kalmido-info names it.
void KeepFailure(Dumps& dumps, int32_t d) {
  const d88::D88Image& image = *dumps.images[d];
  DumpFailure& kept = dumps.failures[d];
  if (!kept.failed && image.HasReadError()) {
    const int32_t disk = image.GetDiskIndex();
    kept = DumpFailure{true, disk == d88::D88Image::kOffChainDisk ? kDiskChain : disk,
                       image.GetReadError()};
  }
}

namespace {

// The header offset of disk p of dump d when it lies past a broken
// header, -1 when it is a disk of the chain.
int32_t FoundOffset(const Dumps& dumps, int32_t d, int32_t p) {
  const int32_t k = p - dumps.images[d]->GetDiskCount();
  return k >= 0 && k < dumps.foundCount[d] ? dumps.foundAt[d][k] : -1;
}

bool Selected(const d88::D88Image& image, int32_t p, int32_t foundAt) {
  return foundAt < 0 ? image.GetDiskIndex() == p
                     : image.GetDiskIndex() == d88::D88Image::kOffChainDisk &&
                           image.GetDiskOffset() == foundAt;
}

d88::D88Image& SelectSource(Dumps& dumps, const Source& source) {
  d88::D88Image& image = *dumps.images[source.dump];
  const int32_t foundAt = FoundOffset(dumps, source.dump, source.disk);
  // Selecting loads the header again; the disk already selected needs none.
  if (!Selected(image, source.disk, foundAt)) {
    KeepFailure(dumps, source.dump);
    if (foundAt < 0) {
      image.SelectDisk(source.disk);
    } else {
      image.SelectDiskAt(foundAt);
    }
  }
  return image;
}

// The first read of the gathering that failed, as the dump's: the chain's,
// a disk's of the chain, then a found disk's, named as the checker names it.
void KeepGatheredFailure(const ImageFacts& scan, DumpFailure& kept) {
  if (kept.failed) {
    return;
  }
  if (scan.chainReadFailed) {
    kept = DumpFailure{true, kDiskChain, scan.chainReadError};
    return;
  }
  for (int32_t p = 0; p < scan.diskCount; ++p) {
    if (scan.disks[p].readFailed) {
      kept = DumpFailure{true, p, scan.disks[p].readError};
      return;
    }
  }
  for (int32_t k = 0; k < scan.foundCount; ++k) {
    if (scan.found[k].readFailed) {
      kept = DumpFailure{true, kDiskChain, scan.found[k].readError};
      return;
    }
  }
}

// The bytes a sector of size code n holds; -1 for a code whose size is
// no int32.
int32_t SectorBytes(uint8_t n) { return n <= d88::kMaxSizeCode ? d88::kSizeCodeBase << n : -1; }

// Every identifier a walk of one track lists: fixed storage, too large
// for the stack.
uint8_t g_listing[d88::kMaxWalkRecords * d88::kSectorIdSize];
// The identifiers a walk of one track has listed so far: those kept, and
// those passed over past the room.
TrackIds g_keptIds;
WalkIds g_passedIds;

}  // namespace

bool Copy::Full(const SectorId& id) const { return present && size == SectorBytes(id.n); }

int32_t CopyBytesFor(const SectorId& id) {
  const int32_t bytes = SectorBytes(id.n);
  return bytes < 0 || bytes > kMaxCopyBytes ? kMaxCopyBytes : bytes;
}

int32_t BytesToTellFull(const SectorId& id) {
  const int32_t bytes = SectorBytes(id.n);
  return bytes < 0 || bytes > kMaxCopyBytes ? 0 : std::min(bytes + 1, kMaxCopyBytes);
}

Copy ReadCopy(Dumps& dumps, const Source& source, int32_t track, const SectorId& id, uint8_t* bytes,
              int32_t capacity) {
  d88::D88Image& image = SelectSource(dumps, source);
  Copy copy;
  const d88::SectorAddress at{track, id.c, id.h, id.r};
  const d88::D88Image::SectorCopy read = image.ReadSectorCopy(at, id.n, bytes, capacity);
  copy.present = read.found;
  copy.marks = read.marks;
  copy.size = read.outcome.bytes;
  return copy;
}

Copy ReadCopyToWrite(Dumps& dumps, const Source& source, int32_t track, const SectorId& id,
                     uint8_t* bytes) {
  Copy copy = ReadCopy(dumps, source, track, id, bytes);
  const d88::SectorAddress at{track, id.c, id.h, id.r};
  if (copy.present && !dumps.images[source.dump]->ReadRecordHeader(at, id.n, copy.stored)) {
    copy.present = false;
  }
  return copy;
}

int32_t TrackStart(Dumps& dumps, const Source& source, int32_t track) {
  return SelectSource(dumps, source).GetTrackStart(track);
}

int32_t TrackReach(Dumps& dumps, const Source& source, int32_t track) {
  return SelectSource(dumps, source).GetTrackReach(track);
}

int32_t ListTrack(Dumps& dumps, const Source& source, int32_t track,
                  SectorId (&ids)[kMaxTrackSectors], int32_t& leftOut) {
  d88::D88Image& image = SelectSource(dumps, source);
  d88::TrackShape shape;
  if (!image.InspectTrack(track, shape)) {
    return 0;
  }
  const int32_t listed =
      image.ReadSectorIdsOnce(track, g_listing, static_cast<int32_t>(sizeof g_listing)) /
      d88::kSectorIdSize;
  g_keptIds.Clear();
  g_passedIds.Clear();
  int32_t count = 0;
  // A repeat of an identifier is passed over, as the reader passes over
  // it; only distinct identifiers past the room are left out.
  for (int32_t k = 0; k < listed; ++k) {
    const uint8_t* at = g_listing + static_cast<ptrdiff_t>(k) * d88::kSectorIdSize;
    const SectorId id = d88::DecodeSectorId(at);
    if (g_keptIds.Contains(id)) {
      continue;
    }
    if (count < kMaxTrackSectors) {
      g_keptIds.Insert(id);
      ids[count++] = id;
    } else if (g_passedIds.Insert(id)) {
      ++leftOut;
    }
  }
  return count;
}

bool SameBytes(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize) {
  return aSize == bSize && (a == b || std::memcmp(a, b, static_cast<size_t>(aSize)) == 0);
}

void FindDisksPastBrokenHeader(Dumps& dumps, int32_t d, TransferBuffer& buffer, ImageFacts& scan,
                               DumpFacts& dump) {
  d88::D88Image& image = *dumps.images[d];
  KeepFailure(dumps, d);
  // Made afresh in its own storage: no copy of it fits the stack. Its
  // disks are made as the gathering comes to them.
  new (&scan) ImageFacts;
  // The merge compares sectors of its own: the files need no prints.
  GatherImageFacts(image, buffer, scan, Gathering{kAutomatic, false});
  KeepGatheredFailure(scan, dumps.failures[d]);
  dump.foreign = scan.foreign;
  // Its failure kept above, the gathering leaves no disk selected: each
  // source's is selected afresh.
  image.Deselect();
  dumps.foundCount[d] = scan.foundCount;
  dump.diskCount = scan.diskCount + scan.foundCount;
  for (int32_t k = 0; k < scan.foundCount; ++k) {
    dumps.foundAt[d][k] = scan.found[k].offset;
    DumpDisk& disk = dump.disks[scan.diskCount + k];
    disk.foundAt = scan.found[k].offset;
    disk.brokenHeaderAt = scan.found[k].brokenHeaderAt;
  }
}

FileSpan SourceDiskSpan(Dumps& dumps, const Source& source) {
  d88::D88Image& image = SelectSource(dumps, source);
  const int64_t end = image.GetFileSize();
  const int32_t offset = image.GetDiskOffset();
  const int64_t size = std::min<int64_t>(image.GetDiskSize(), end - offset);
  return size > 0 ? FileSpan{offset, static_cast<int32_t>(size)} : FileSpan{offset, 0};
}

FilePrint PrintSourceDisk(Dumps& dumps, const Source& source, TransferBuffer& buffer) {
  // A disk cut short by the file's end is printed as far as it goes.
  const FileSpan span = SourceDiskSpan(dumps, source);
  return span.size > 0 ? PrintBytes(*dumps.images[source.dump], span, buffer) : FilePrint{};
}

int32_t ReadSourceBytes(Dumps& dumps, const Source& source, int32_t offset, uint8_t* bytes,
                        int32_t count) {
  return SelectSource(dumps, source).ReadBytes(offset, bytes, count);
}

d88write::DiskIdentity ReadIdentity(Dumps& dumps, const Source& source) {
  d88::D88Image& image = SelectSource(dumps, source);
  d88write::DiskIdentity identity;
  std::memcpy(identity.name, image.GetDiskName(), sizeof identity.name);
  identity.mediaType = static_cast<uint8_t>(image.GetMediaType());
  image.ReadBytes(image.GetDiskOffset() + d88::kWriteProtectOffset, &identity.writeProtect,
                  sizeof identity.writeProtect);
  return identity;
}

int ReportDumpReadFailures(Dumps& dumps) {
  int status = kExitSuccess;
  for (int32_t d = 0; d < dumps.count; ++d) {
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
