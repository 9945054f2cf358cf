// Drives every read operation of the reader over a whole image, checking
// that none writes beyond what it was given. Shared by the malformed-image
// tests and the reader's fuzz target.
#pragma once

#include <cstdint>

#include "d88/d88image.h"

namespace d88test {

struct Sweep {
  int32_t disks = 0;
  int64_t sectorBytes = 0;   // delivered by ReadSector and ReadSectors
  int64_t idBytes = 0;       // delivered by ReadSectorIds
  bool withinBounds = true;  // no result above its limit, no byte written past it
};

// Opens nothing: image must already be open.
Sweep SweepImage(d88::D88Image& image);

}  // namespace d88test
