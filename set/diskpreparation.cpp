#include "set/diskpreparation.h"

namespace kalmido {

namespace {

// The set's sector range, and the boot sector of the selected disk.
int32_t ReadBootSector(d88::D88Image& image, TransferBuffer& buffer) {
  image.SetSectorRange(kFirstSector, kLastSector);
  return image.ReadSector(kBootTrack, kBootCylinder, kBootHead, kBootRecord, kBootSizeCode, buffer,
                          kBootSectorSize);
}

}  // namespace

int32_t PrepareDisk(d88::D88Image& image, int32_t index, TransferBuffer& buffer) {
  image.SelectDisk(index);
  return ReadBootSector(image, buffer);
}

int32_t PrepareDiskAt(d88::D88Image& image, int32_t offset, TransferBuffer& buffer) {
  image.SelectDiskAt(offset);
  return ReadBootSector(image, buffer);
}

}  // namespace kalmido
