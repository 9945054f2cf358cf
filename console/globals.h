// The state that either tool keeps for one run: its one image reader and
// the transfer buffer that receives every boot sector, every cut and every
// track listing. Only the tools' entry points name them; everything below
// takes them as parameters.
#pragma once

#include <cstdint>

#include "d88/d88image.h"

namespace kalmido {

// The transfer buffer's size and type, for those who pass it on.
constexpr int32_t kBufferSize = 327680;
using TransferBuffer = uint8_t[kBufferSize];

}  // namespace kalmido

using kalmido::kBufferSize;

extern d88::D88Image g_image;

// Zero at start and never cleared: each read overwrites only what it delivers.
extern kalmido::TransferBuffer g_buffer;
