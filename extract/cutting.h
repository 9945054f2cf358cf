// Cutting the catalogued files of a recognised disk into output files.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "extract/outputfile.h"
#include "set/catalogue.h"
#include "set/setgeometry.h"

namespace kalmido {

enum class CutResult {
  kNothingRead,   // the run's first sector could not be read: no file touched
  kReadFailed,    // a read of the image failed during the run: no file touched
  kWritten,       // the whole length was read and written
  kShort,         // the run broke off: the file holds the bytes that were found
  kOutputFailed,  // the file could not be created, written or closed
};

// One cut: the output's name, the run's first sector and size code, and
// the bytes read and dropped before the length that is written.
struct CutRequest {
  const char* name;
  d88::SectorAddress start;
  int32_t sizeCode;
  int32_t skip;
  int32_t length;
};

// The cut of a catalogued file: the set's sector size, nothing dropped.
CutRequest CataloguedCut(const char* name, const CutEntry& entry);

// Reads the request's run from the selected disk of image into buffer and
// writes its length from offset skip to the file it names.
CutResult CutRun(d88::D88Image& image, TransferBuffer& buffer, const CutRequest& cut);

// Cuts every file of set disk `disk` (0 to 3) from the selected disk of
// image; false when any output file could not be written.
bool ExtractDiskFrom(d88::D88Image& image, TransferBuffer& buffer, int32_t disk);

}  // namespace kalmido

// The same two on the tools' own reader and transfer buffer; n is the
// recognised disk of the set.
kalmido::CutResult CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r,
                           int32_t n, int32_t skip, int32_t length);
bool ExtractDisk(int32_t n);
