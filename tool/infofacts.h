// What kalmido-info finds on a disk, gathered through the same reader,
// disk preparation, recognition and catalogue as the extraction, so that
// the report and the extraction can never disagree. Plain data: the
// renderers only read it.
#pragma once

#include <cstdint>

#include "d88/d88image.h"
#include "tool/catalogue.h"
#include "tool/setgeometry.h"

namespace kalmido {

enum class FileState { kComplete, kPartial, kMissing };

// One catalogued file as a cut of this disk would find it.
struct FileFacts {
  char name[kOutputNameSize] = {};
  int32_t expectedBytes = 0;
  int32_t foundBytes = 0;
  d88::SectorAddress firstUnreadable = {};  // when not complete

  FileState State() const;
};

enum class BootState { kMissing, kShort, kSignature, kSum };

struct DiskFacts {
  int32_t index = 0;
  int32_t offset = 0;
  int32_t size = 0;
  int32_t mediaType = 0;
  char name[d88::kDiskNameLength + 1] = {};
  int32_t presentTracks = 0;  // tracks that list at least one record

  int32_t bootBytes = 0;
  BootState boot = BootState::kMissing;
  uint16_t bootSum = 0;
  int32_t recognisedAs = kNotRecognised;

  int32_t fileCount = 0;
  FileFacts files[kMaxFilesPerDisk];

  bool readFailed = false;  // a read of the image failed while gathering
  d88::ReadError readError;
};

// Tracks of the selected disk that list at least one record.
int32_t CountPresentTracks(d88::D88Image& image);

// Prepares disk `index` of image and gathers its facts; the transfer
// buffer is used as the extraction uses it.
void GatherDisk(d88::D88Image& image, TransferBuffer& buffer, int32_t index, DiskFacts& facts);

}  // namespace kalmido
