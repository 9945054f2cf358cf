/*
 * Turns a disk of the set and a file number into an output name and a run of sectors. CatalogueCut
 * answers from one fixed entry for the system disk and, through FindCatalogue, from a table of
 * rows for a data disk. Its false return ends the loop of ForEachCataloguedFile, and with it the
 * count in CatalogueFileCount. RunStart and CataloguedRun turn an entry into the address and run
 * that the image reader takes.
 */
#include "set/catalogue.h"

#include <cstdio>
#include <iterator>

namespace kalmido {

const char kSystemDiskFileName[] = "DEMO";

namespace {

constexpr int32_t kSystemDiskLength = 4096;

// Track index, first R, length in bytes; each table ends at track index 0.
constexpr CutEntry kDisk1Catalogue[] = {
    {75, 7, 1024},   // MUS100
    {75, 11, 2816},  // MUS101
    {76, 6, 1280},   // MUS102
    {76, 11, 1024},  // MUS103
    {76, 15, 1280},  // MUS104
    {77, 4, 512},    // MUS105
    {77, 6, 1280},   // MUS106
    {0, 0, 0},
};

// A row's position is its file number, which CatalogueCut prints into the name: row 3 is MUS203,
// and a row inserted above it would rename it MUS204.
constexpr CutEntry kDisk2Catalogue[] = {
    {48, 16, 2816},  // MUS200
    {49, 11, 2304},  // MUS201
    {50, 4, 5888},   // MUS202
    {51, 11, 4096},  // MUS203
    {52, 11, 4864},  // MUS204
    {53, 14, 2304},  // MUS205
    {54, 7, 3072},   // MUS206
    {55, 3, 5120},   // MUS207
    {56, 7, 2048},   // MUS208
    {56, 15, 1024},  // MUS209
    {57, 3, 1792},   // MUS210
    {57, 10, 1024},  // MUS211
    {57, 14, 4864},  // MUS212
    {59, 1, 3072},   // MUS213
    {0, 0, 0},
};

constexpr CutEntry kDisk3Catalogue[] = {
    {65, 8, 5120},   // MUS300
    {66, 12, 4864},  // MUS301
    {67, 15, 4608},  // MUS302
    {69, 1, 4096},   // MUS303
    {70, 1, 5632},   // MUS304
    {71, 7, 3072},   // MUS305
    {72, 12, 2304},  // MUS306
    {73, 5, 7424},   // MUS307
    {75, 12, 768},   // MUS308
    {75, 15, 3584},  // MUS309
    {76, 13, 1024},  // MUS310
    {77, 1, 2560},   // MUS311
    {0, 0, 0},
};

// Evaluated at compile time, so a row too long stops the build: FileRead sizes its sector array by
// kLongestRunSectors. The limit is 29 x 256 = 7,424 bytes.
template <size_t kRows>
constexpr bool RunsFitLongest(const CutEntry (&rows)[kRows]) {
  // std::all_of is constexpr only from C++20.
  for (const CutEntry& row : rows) {  // NOLINT(readability-use-anyofallof)
    if (row.length > kLongestRunSectors * kSetSectorSize) {
      return false;
    }
  }
  return true;
}
static_assert(RunsFitLongest(kDisk1Catalogue) && RunsFitLongest(kDisk2Catalogue) &&
                  RunsFitLongest(kDisk3Catalogue) &&
                  kSystemDiskLength <= kLongestRunSectors * kSetSectorSize,
              "kLongestRunSectors holds every run");

// Kept in disk order, since FindCatalogue indexes by the distance from kFirstDataDisk.
constexpr DiskCatalogue kDataDiskCatalogues[] = {
    {"MUS1%02d", kDisk1Catalogue, std::size(kDisk1Catalogue)},
    {"MUS2%02d", kDisk2Catalogue, std::size(kDisk2Catalogue)},
    {"MUS3%02d", kDisk3Catalogue, std::size(kDisk3Catalogue)},
};

}  // namespace

const CutEntry kSystemDiskCut = {76, 1, kSystemDiskLength};

const DiskCatalogue* FindCatalogue(int32_t disk) {
  if (disk < kFirstDataDisk || disk > kLastDataDisk) {
    return nullptr;
  }
  return &kDataDiskCatalogues[disk - kFirstDataDisk];
}

bool CatalogueCut(const CataloguePlace& place, char (&name)[kOutputNameSize], CutEntry& entry) {
  if (place.disk == kSystemDisk) {
    if (place.j != 0) {
      return false;
    }
    std::snprintf(name, sizeof name, "%s", kSystemDiskFileName);
    entry = kSystemDiskCut;
    return true;
  }
  const DiskCatalogue* catalogue = FindCatalogue(place.disk);
  // The bounds are tested before the row is read. The terminator's track 0 fails too, so disk 1
  // yields j 0 to 6 and stops at 7.
  if (catalogue == nullptr || place.j < 0 || place.j >= catalogue->rowsStored ||
      catalogue->rows[place.j].track == 0) {
    return false;
  }
  std::snprintf(name, sizeof name, catalogue->nameFormat, place.j);
  entry = catalogue->rows[place.j];
  return true;
}

int32_t CatalogueFileCount(int32_t disk) {
  int32_t count = 0;
  ForEachCataloguedFile(disk, [&](const char*, const CutEntry&) { ++count; });
  return count;
}

d88::SectorAddress RunStart(const CutEntry& entry) {
  // The track index is twice the cylinder plus the head: 75 gives cylinder 37, head 1.
  return {entry.track, entry.track >> 1, entry.track & 1, entry.firstSector};
}

d88::SectorRun CataloguedRun(const CutEntry& entry) {
  return {RunStart(entry), kSetSizeCode, kSetSectorRange};
}

}  // namespace kalmido
