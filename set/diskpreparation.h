// Making a disk of the image current and reading its boot sector, the
// first step for every disk, whether it is then cut or shown.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "set/setgeometry.h"

namespace kalmido {

// Selects disk `index` of image, stores the set's sector range for the
// reader's own runs and reads the boot sector into the start of buffer,
// which holds at least kBootSectorSize bytes; returns the bytes of it that
// were read (kBootSectorSize, or fewer when it is missing or short).
int32_t PrepareDisk(d88::D88Image& image, int32_t index, uint8_t* buffer);

// The same for the disk whose header lies at a file offset off the chain.
int32_t PrepareDiskAt(d88::D88Image& image, int32_t offset, uint8_t* buffer);

}  // namespace kalmido
