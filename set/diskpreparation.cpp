#include "set/diskpreparation.h"

namespace kalmido {

int32_t PrepareDisk(d88::D88Image& image, int32_t index, uint8_t* buffer) {
  image.SelectDisk(index);
  image.SetSectorRange(kFirstSector, kLastSector);
  const d88::SectorAddress boot = {kBootTrack, kBootCylinder, kBootHead, kBootRecord};
  return image.ReadSectorAt(boot, kBootSizeCode, buffer, kBootSectorSize).bytes;
}

}  // namespace kalmido
