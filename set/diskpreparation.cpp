#include "set/diskpreparation.h"

namespace kalmido {

int32_t PrepareDisk(d88::D88Image& image, int32_t index, TransferBuffer& buffer) {
  image.SelectDisk(index);
  image.SetSectorRange(kFirstSector, kLastSector);
  return image.ReadSector(kBootTrack, kBootCylinder, kBootHead, kBootRecord, kBootSizeCode, buffer,
                          kBootSectorSize);
}

}  // namespace kalmido
