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
constexpr int32_t kNotRecognised = -1;

// A disk number of kAutomatic means "recognise by content".
constexpr int32_t kAutomatic = -1;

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

// The transfer buffer receives every boot sector and every cut.
constexpr int32_t kBufferSize = 327680;
using TransferBuffer = uint8_t[kBufferSize];

}  // namespace kalmido
