// What kalmido-info finds on a disk, gathered through the same reader,
// disk preparation, recognition and catalogue as the extraction, so that
// the report and the extraction can never disagree. Plain data: the
// renderers only read it.
#pragma once

#include <cstdint>

#include "checker/warnings.h"
#include "d88/d88image.h"
#include "set/catalogue.h"
#include "set/setgeometry.h"

namespace kalmido {

enum class FileState { kComplete, kPartial, kMissing };

// What a lookup of one sector of a file's run gives, taken alone.
enum class SectorState : uint8_t { kRead, kShort, kMissing };

// No disk of the image is the one whose copy of a file is kept.
constexpr int32_t kNoDisk = -1;

// One catalogued file as a cut of this disk would find it.
struct FileFacts {
  char name[kOutputNameSize] = {};
  int32_t expectedBytes = 0;
  int32_t foundBytes = 0;
  d88::SectorAddress firstUnreadable = {};  // when not complete
  // Each sector of the run looked up on its own: the disk map.
  int32_t sectorCount = 0;
  SectorState sectors[kLongestRunSectors] = {};
  // The later disk whose cut writes this file over this disk's copy.
  int32_t overwrittenBy = kNoDisk;

  FileState State() const;
  // This disk's cut writes the file: a run that found nothing writes none.
  bool Written() const { return foundBytes > 0; }
  // This copy is the one a run leaves in the directory.
  bool Kept() const { return Written() && overwrittenBy == kNoDisk; }
};

enum class BootState { kMissing, kShort, kSignature, kSum };

// The disk's track table and what a walk of each track meets.
struct TrackSurvey {
  int32_t presentTracks = 0;  // tracks that list at least one record
  int32_t tableEntries = 0;   // non-zero entries of the track table
  bool track0Lists = false;   // track 0 lists a record
  int32_t insideHeader = 0;   // offsets that point into the disk header
  int32_t firstInsideHeader = -1;
  int32_t pastSize = 0;  // offsets beyond the disk size
  int32_t firstPastSize = -1;
  int32_t disagreeing = 0;  // tracks whose records disagree on the sector count
  int32_t firstDisagreeing = -1;
  d88::TrackShape firstDisagreeingShape;
};

struct DiskFacts {
  int32_t index = 0;
  int32_t offset = 0;
  uint32_t storedSize = 0;  // the disk size field as stored
  int32_t size = 0;         // as the reader uses it
  int32_t mediaType = 0;
  char name[d88::kDiskNameLength + 1] = {};
  TrackSurvey tracks;

  int32_t bootBytes = 0;
  BootState boot = BootState::kMissing;
  uint16_t bootSum = 0;
  bool forced = false;  // recognisedAs is the forced disk number
  int32_t recognisedAs = kNotRecognised;

  int32_t fileCount = 0;
  FileFacts files[kMaxFilesPerDisk];

  int32_t warningCount = 0;
  Warning warnings[kMaxDiskWarnings];

  bool readFailed = false;  // a read of the image failed while gathering
  d88::ReadError readError;
};

// Tracks of the selected disk that list at least one record.
int32_t CountPresentTracks(d88::D88Image& image);

// Prepares disk `index` of image and gathers its facts; the transfer
// buffer is used as the extraction uses it. A diskNo of 0 to 3 takes the
// disk as that disk of the set, as the extraction's forced disk number does.
void GatherDisk(d88::D88Image& image, TransferBuffer& buffer, int32_t index, DiskFacts& facts,
                int32_t diskNo = kAutomatic);

// The whole image as one run of the extraction would meet it.
struct ImageFacts {
  int64_t fileSize = 0;
  int32_t diskCount = 0;
  int32_t diskNo = kAutomatic;   // the forced disk number, or kAutomatic
  bool chainReadFailed = false;  // a read failed while the disk chain was found
  d88::ReadError chainReadError;
  DiskFacts disks[d88::kMaxDisks];
  int32_t warningCount = 0;
  Warning warnings[kMaxImageWarnings];
};

// Gathers every disk of the open image, then marks each copy of a file
// that a later disk's cut writes over, as the extraction's run would.
void GatherImage(d88::D88Image& image, TransferBuffer& buffer, int32_t diskNo, ImageFacts& facts);

}  // namespace kalmido
