#include "set/recognition.h"

#include <algorithm>

namespace kalmido {

const uint8_t kSystemSignature[kSignatureSize] = {'K', 'A', 'L', 'M', 'I', 'D', 'O', ' ',
                                                  'I', 'I', ' ', ' ', ' ', 'S', 'y', 's'};

const DataDiskSum kDataDiskSums[kLastDataDisk] = {
    {1, 0xAA77},
    {2, 0x2F48},
    {3, 0x1F5A},
};

uint16_t SectorSum(const uint8_t* sector) {
  // 256 bytes of at most 255 each sum to at most 65,280: no wrap.
  uint16_t sum = 0;
  for (int32_t i = 0; i < kBootSectorSize; ++i) {
    sum = static_cast<uint16_t>(sum + sector[i]);
  }
  return sum;
}

bool HasSystemSignature(const uint8_t* bootSector) {
  return std::equal(kSystemSignature, kSystemSignature + kSignatureSize,
                    bootSector + kSignatureOffset);
}

namespace {

int32_t RecogniseByContent(const uint8_t* bootSector) {
  if (HasSystemSignature(bootSector)) {
    return kSystemDisk;
  }
  const uint16_t sum = SectorSum(bootSector);
  for (const DataDiskSum& expected : kDataDiskSums) {
    if (sum == expected.sum) {
      return expected.disk;
    }
  }
  return kNotRecognised;
}

}  // namespace

int32_t RecogniseDisk(const BootSectorRead& boot, int32_t diskNo) {
  if (diskNo != kAutomatic) {
    return diskNo;
  }
  // A missing or short boot sector would leave an earlier read's bytes in
  // the buffer; a disk is never recognised by another disk's content.
  if (boot.delivered < kBootSectorSize) {
    return kNotRecognised;
  }
  return RecogniseByContent(boot.bytes);
}

}  // namespace kalmido
