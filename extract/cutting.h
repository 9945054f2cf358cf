// Cutting the catalogued files of a recognised disk into output files.
#pragma once

#include <cstdint>

#include "console/globals.h"
#include "d88/d88image.h"
#include "output/outputfile.h"
#include "set/catalogue.h"

namespace kalmido {

enum class CutResult {
  kNothingRead,   // the run's first sector could not be read: no file touched
  kReadFailed,    // a read of the image failed during the run: no file touched
  kWritten,       // the whole length was read and written
  kShort,         // the run broke off: the file holds the bytes that were found
  kOutputFailed,  // the file could not be created, written or closed
};

// One cut as CutFile asks for it: the output's name, the run's first
// sector and the size code its sectors are asked for with, and the bytes
// read and dropped before the length that is written.
struct CutRequest {
  const char* name;
  d88::SectorAddress start;
  int32_t sizeCode;
  int32_t skip;
  int32_t length;
};

// Cuts the file `name` that entry places on the selected disk of image: its
// run is read in the set's sector range into buffer, through the read the
// checker gathers a file with, and written whole to the file it names
// through outputs.
CutResult CutRun(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                 const char* name, const CutEntry& entry);

// Cuts a request: its run is read in the sector range the reader stores
// (SetSectorRange), and its length from offset skip is written.
CutResult CutRequested(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                       const CutRequest& cut);

// Cuts every file of disk `setDisk` of the set (0 to 3) from the selected
// disk of image; false when any output file could not be written.
bool ExtractDiskFrom(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                     int32_t setDisk);

}  // namespace kalmido

// One cut on the tools' own reader and transfer buffer, its output files
// those of the seam alone: name, the run's
// first sector as track index, C, H and R, n its size code, then skip and
// length; the run steps through the range the reader stores. True when a
// file was written; false when the run delivered nothing, a read of the
// image failed, or the file could not be written.
bool CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
             int32_t skip, int32_t length);
// Every file of disk n of the set, each cut by CutFile, whatever became of
// the others.
void ExtractDisk(int32_t n);
