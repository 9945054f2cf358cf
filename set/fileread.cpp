/*
 * Reads one catalogued file into the caller's buffer as a single run and, on request, looks up
 * each of its sectors again, alone, into the same places.
 */
#include "set/fileread.h"

#include <algorithm>

namespace kalmido {

namespace {

SectorLookup LookUpSector(d88::D88Image& image, const d88::SectorAddress& at, uint8_t* place) {
  SectorLookup sector;
  sector.bytes = image.ReadSectorAt(at, kSetSizeCode, place, kSetSectorSize).bytes;
  if (sector.bytes == kSetSectorSize) {
    sector.state = SectorState::kRead;
  } else {
    sector.state = sector.bytes == 0 ? SectorState::kMissing : SectorState::kShort;
  }
  image.ReadSectorMarks(at, kSetSizeCode, sector.marks);
  return sector;
}

}  // namespace

FileRead ReadCataloguedFile(d88::D88Image& image, const CutEntry& entry, uint8_t* buffer,
                            int32_t capacity, SectorLookups lookups) {
  FileRead read;
  // Refused before any read: the result keeps its defaults, with no sectors listed.
  if (entry.length < 0 || entry.length > capacity) {
    return read;
  }
  read.run = image.ReadRun(CataloguedRun(entry), buffer, entry.length);
  if (lookups == SectorLookups::kNone) {
    return read;
  }
  // The division drops a partial last sector, so lookups stay inside the checked length: 700 bytes
  // would give 2 sectors, ending at byte 512.
  read.sectorCount = std::min(kLongestRunSectors, RunSectorCount(entry));
  ForEachRunSector(entry, [&](int32_t k, const d88::SectorAddress& at) {
    if (k < read.sectorCount) {
      read.sectors[k] = LookUpSector(image, at, buffer + RunSectorOffset(k));
    }
  });
  return read;
}

}  // namespace kalmido
