// Synthetic disks of the KALMIDO II set, as the tests and the sample need
// them. The signature and the sums are written out here on their own, so
// that the tests check the tool against the set, not against itself.
#pragma once

#include <string>

#include "imagebuilder/d88builder.h"

namespace d88build {

constexpr char kTestSignature[] = "KALMIDO II   Sys";  // 16 bytes, no terminator used
constexpr uint16_t kDisk1Sum = 0xAA77;
constexpr uint16_t kDisk2Sum = 0x2F48;
constexpr uint16_t kDisk3Sum = 0x1F5A;

// The tracks that hold every catalogued file of every disk of the set.
constexpr int kFirstDataTrack = 48;
constexpr int kLastDataTrack = 77;

// A 256-byte boot sector carrying the signature at bytes 1 to 16.
Bytes SystemBootSector();
// A 256-byte boot sector whose byte sum is sum, without the signature.
Bytes BootSectorWithSum(uint16_t sum);

// A boot sector record: C 0, H 0, R 1, N 1 with the given data.
Sector BootRecord(Bytes data);

// Disk `disk` of the set (0 to 3): its boot sector on track index 0 and
// standard tracks 48 to 77, filled with SectorContent(seed, ...).
DiskBuilder SetDisk(int disk, int seed);

// The sum that identifies data disk 1, 2 or 3.
uint16_t SetDiskSum(int disk);

}  // namespace d88build
