// Where each file of the set lies on its disk.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "set/setgeometry.h"

namespace kalmido {

// One catalogued file: the run of 256-byte sectors that holds it.
struct CutEntry {
  int32_t track;        // track index of the run's first sector
  int32_t firstSector;  // R of the run's first sector
  int32_t length;       // bytes written to the output file
};

// The system disk holds one file, which is no catalogue row.
extern const char kSystemDiskFileName[];
extern const CutEntry kSystemDiskCut;

// A data disk's catalogue: its rows end at the first row of track index 0.
struct DiskCatalogue {
  const char* nameFormat;  // printf format of the output name, given the row
  const CutEntry* rows;
  int32_t rowsStored;  // the terminator included
};

// The longest run of the set, MUS307's 7,424 bytes, in sectors.
constexpr int32_t kLongestRunSectors = 29;

// Output names are six characters: "MUSdnn".
constexpr int32_t kOutputNameSize = 12;

// The catalogue of data disk 1, 2 or 3; null for any other number.
const DiskCatalogue* FindCatalogue(int32_t disk);

// File j of disk `disk` of the set, in cutting order.
struct CataloguePlace {
  int32_t disk;
  int32_t j;
};

// The file at place: its name and where it lies. False past the last file
// of the disk, and for a disk outside the set.
bool CatalogueCut(const CataloguePlace& place, char (&name)[kOutputNameSize], CutEntry& entry);

// The address of the first sector of a file's run.
d88::SectorAddress RunStart(const CutEntry& entry);

// The sector range of every track of the set: R 1 to 16.
constexpr d88::SectorRange kSetSectorRange = {kFirstSector, kLastSector};

// A file's run: from its first sector, in the set's size code and range.
d88::SectorRun CataloguedRun(const CutEntry& entry);

// The 256-byte sectors of a file's run.
constexpr int32_t RunSectorCount(const CutEntry& entry) { return entry.length / kSetSectorSize; }

// Calls visit(k, address) for sector k of the file's run, in the order
// the run reads them, stepping through the set's sector range.
template <typename Visit>
void ForEachRunSector(const CutEntry& entry, Visit&& visit) {
  d88::SectorAddress at = RunStart(entry);
  const int32_t count = RunSectorCount(entry);
  for (int32_t k = 0; k < count; ++k) {
    visit(k, static_cast<const d88::SectorAddress&>(at));
    at = d88::NextSectorAddress(at, kSetSectorRange);
  }
}

// The files that disk `disk` of the set yields: 0 for a disk outside it.
int32_t CatalogueFileCount(int32_t disk);

// Calls visit(name, entry) for each file of disk `disk`, in cutting order.
template <typename Visit>
void ForEachCataloguedFile(int32_t disk, Visit&& visit) {
  char name[kOutputNameSize];
  CutEntry entry{};
  for (int32_t j = 0; CatalogueCut({disk, j}, name, entry); ++j) {
    visit(static_cast<const char*>(name), static_cast<const CutEntry&>(entry));
  }
}

}  // namespace kalmido
