// Making a disk of the image current and reading its boot sector, the
// first step for every disk, whether it is then cut or shown.
#pragma once

#include <cstdint>

// Selects disk `index` of g_image, sets the set's sector range and reads
// the boot sector into g_buffer; returns the bytes of it that were read
// (kBootSectorSize, or fewer when it is missing or short).
int32_t LoadDisk(int32_t index);
