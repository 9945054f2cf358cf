// Making a disk of the image current and reading its boot sector, the
// first step for every disk, whether it is then cut or shown.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "set/setgeometry.h"

namespace kalmido {

// Selects disk `index` of image, sets the set's sector range and reads the
// boot sector into the start of buffer; returns the bytes of it that were
// read (kBootSectorSize, or fewer when it is missing or short).
int32_t PrepareDisk(d88::D88Image& image, int32_t index, TransferBuffer& buffer);

// The same for the disk whose header lies at a file offset off the chain.
int32_t PrepareDiskAt(d88::D88Image& image, int32_t offset, TransferBuffer& buffer);

}  // namespace kalmido
