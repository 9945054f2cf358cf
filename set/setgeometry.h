// The shape of the KALMIDO II set on its disks: which disks there are,
// how their sectors are numbered and sized, and where the boot sector is.
#pragma once

#include <cstdint>

namespace kalmido {

// The disks of the set: 0 is the system disk, 1 to 3 hold the music data.
constexpr int32_t kSystemDisk = 0;
constexpr int32_t kFirstDataDisk = 1;
constexpr int32_t kLastDataDisk = 3;
constexpr int32_t kSetDiskCount = 4;

// A disk number of kAutomatic, the command line's -1, means "recognise by
// content"; recognition that finds no disk of the set gives kNotRecognised,
// a value of its own, so that neither is ever taken for the other.
constexpr int32_t kAutomatic = -1;
constexpr int32_t kNotRecognised = -2;
static_assert(kNotRecognised != kAutomatic && kNotRecognised < kSystemDisk &&
                  kAutomatic < kSystemDisk,
              "neither marker is a disk of the set");

// Every sector of the set is of size code 1: 256 bytes, and every track
// numbers its sectors 1 to 16.
constexpr int32_t kSetSizeCode = 1;
constexpr int32_t kSetSectorSize = 256;
constexpr int32_t kFirstSector = 1;
constexpr int32_t kLastSector = 16;

// The boot sector: C 0, H 0, R 1, N 1 on track index 0.
constexpr int32_t kBootTrack = 0;
constexpr int32_t kBootCylinder = 0;
constexpr int32_t kBootHead = 0;
constexpr int32_t kBootRecord = 1;
constexpr int32_t kBootSizeCode = kSetSizeCode;
constexpr int32_t kBootSectorSize = kSetSectorSize;

// The most files one disk yields (disk 2), and the files of the whole set.
constexpr int32_t kMaxFilesPerDisk = 14;
constexpr int32_t kSetFileCount = 34;

}  // namespace kalmido
