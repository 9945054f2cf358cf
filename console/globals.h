// The state that either tool keeps for one run: its one image reader and
// the transfer buffer that receives every boot sector and every cut. Only
// the tools' entry points name them; everything below takes them as
// parameters.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "set/setgeometry.h"

using kalmido::kBufferSize;

extern d88::D88Image g_image;

// Zero at start and never cleared: each read overwrites only what it delivers.
extern kalmido::TransferBuffer g_buffer;
