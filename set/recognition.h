// Which disk of the four-disk KALMIDO II set a boot sector belongs to.
#pragma once

#include <cstdint>

#include "set/setgeometry.h"

namespace kalmido {

constexpr int32_t kSignatureOffset = 1;
constexpr int32_t kSignatureSize = 16;

// "KALMIDO II   Sys", compared byte for byte with boot sector bytes 1 to 16.
extern const uint8_t kSystemSignature[kSignatureSize];

// The expected boot-sector sum of a data disk.
struct DataDiskSum {
  int32_t disk;
  uint16_t sum;
};

extern const DataDiskSum kDataDiskSums[kLastDataDisk];

// The sum of the 256 bytes of a boot sector, each taken as unsigned.
uint16_t SectorSum(const uint8_t* sector);

bool HasSystemSignature(const uint8_t* bootSector);

// A boot sector as its read left it: the bytes, and how many of them the
// read delivered.
struct BootSectorRead {
  const uint8_t* bytes;
  int32_t delivered;
};

// The disk number that the first matching rule gives for a boot sector, or
// kNotRecognised. A forced diskNo (0 to 3) wins over the content; a boot
// sector read short is never recognised.
int32_t RecogniseDisk(const BootSectorRead& boot, int32_t diskNo);

}  // namespace kalmido
