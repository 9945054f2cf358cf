// Cutting the catalogued files of a recognised disk into output files.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "extract/outputfile.h"
#include "set/setgeometry.h"

namespace kalmido {

enum class CutResult {
  kNothingRead,   // the run's first sector could not be read: no file touched
  kWritten,       // the whole length was read and written
  kShort,         // the run broke off: the file holds the bytes that were found
  kOutputFailed,  // the file could not be created, written or closed
};

// Reads the run from (track, c, h, r, n) of the selected disk of image into
// buffer and writes length bytes from offset skip to the file called name.
CutResult CutRun(d88::D88Image& image, TransferBuffer& buffer, const char* name, int32_t track,
                 int32_t c, int32_t h, int32_t r, int32_t n, int32_t skip, int32_t length);

// Cuts every file of disk n (0 to 3) from the selected disk of image;
// false when any output file could not be written.
bool ExtractDiskFrom(d88::D88Image& image, TransferBuffer& buffer, int32_t n);

}  // namespace kalmido

// The same two on the tool's own reader and transfer buffer.
kalmido::CutResult CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r,
                           int32_t n, int32_t skip, int32_t length);
bool ExtractDisk(int32_t n);
