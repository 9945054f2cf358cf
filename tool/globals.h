// The state that the extraction tool keeps for one run: its one image reader
// and the transfer buffer that receives every boot sector and every cut.
#pragma once

#include <cstdint>

#include "d88/d88image.h"

constexpr int32_t kBufferSize = 327680;

extern d88::D88Image g_image;

// Zero at start and never cleared: each read overwrites only what it delivers.
extern uint8_t g_buffer[kBufferSize];
