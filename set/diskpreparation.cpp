#include "set/diskpreparation.h"

namespace kalmido {

namespace {

// The set's sector range, and the boot sector of the selected disk: one
// that a pipe's spool does not keep is not there, as junk past the cap.
int32_t ReadBootSector(d88::D88Image& image, uint8_t* buffer) {
  image.SetSectorRange(kFirstSector, kLastSector);
  const d88::SectorAddress boot = {kBootTrack, kBootCylinder, kBootHead, kBootRecord};
  return image.ReadSectorWithinSpool(boot, kBootSizeCode, buffer, kBootSectorSize).bytes;
}

}  // namespace

int32_t PrepareDisk(d88::D88Image& image, int32_t index, uint8_t* buffer) {
  image.SelectDisk(index);
  return ReadBootSector(image, buffer);
}

int32_t PrepareDiskAt(d88::D88Image& image, int32_t offset, uint8_t* buffer) {
  image.SelectDiskAt(offset);
  return ReadBootSector(image, buffer);
}

}  // namespace kalmido
