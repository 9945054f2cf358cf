// The signs that a file may be no D88 image, or a damaged one: each is a
// kind and the figures it speaks of, so the text report and the JSON
// document say the same words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmido {

enum class WarningKind {
  // Of a disk.
  kDiskSizeZero,          // -
  kDiskSizeBelowHeader,   // size: its disk size
  kDiskPastFileEnd,       // size: its disk size, bytes past the end, file size
  kTrackInsideHeader,     // tracks: how many, the first, its offset
  kTrackPastDiskSize,     // tracks: how many, the first, its offset
  kSectorCountsDisagree,  // tracks: how many, the first, the two counts
  kTracksNotSurveyed,     // tracks: how many, the first, the budget of record steps
  kNoTrack0,              // -
  kForcedOverOtherDisk,   // disks: what its boot sector makes it, what it is forced as
  // Of the image.
  kEmptyFile,       // -
  kNoDiskHeader,    // image: the file's size as its bytes
  kTrailingBytes,   // image: bytes, offset
  kBeyondLastDisk,  // image: bytes, offset; more than a header, never read
  kBeyondMaxDisks,  // image: bytes, offset
  kPipeGoesOn,      // image: offset; a pipe still held bytes there, and was read no further
  kPipeCapped,      // image: the bytes kept of a pipe that went on past them
  kScanStopped,     // scan: the broken header, where the search gave up, its steps
};

// What a disk's size field says against the file.
struct SizeFigures {
  uint32_t diskSize = 0;  // the field as stored
  int64_t pastEnd = 0;    // the bytes it runs past the end of the file
  int64_t fileSize = 0;
};

// The tracks of a disk that show one sign, and what the first shows.
struct TrackFigures {
  int32_t tracks = 0;
  int32_t firstTrack = 0;
  uint32_t firstOffset = 0;      // its track offset as stored
  int32_t sectorCount = 0;       // the sector count of its first record
  int32_t otherSectorCount = 0;  // the first count that differs from it
  int64_t recordSteps = 0;       // the budget of record steps that was spent
};

// Bytes of the image file that no disk accounts for.
struct ImageFigures {
  int64_t bytes = 0;   // how many (for kNoDiskHeader, the whole file)
  int64_t offset = 0;  // where they begin; where a pipe was left
};

// A disk of the set taken by force as another.
struct DiskFigures {
  int32_t bootDisk = 0;    // what its boot sector makes it
  int32_t forcedDisk = 0;  // what --as takes it as
};

// A search for disks past a broken header that gave up.
struct ScanFigures {
  int32_t brokenHeaderAt = 0;
  int32_t stoppedAt = 0;
  int64_t steps = 0;  // the budget it spent
};

// A kind and the figures it speaks of: those of its group (see the kinds).
struct Warning {
  WarningKind kind = WarningKind::kDiskSizeZero;
  SizeFigures size;
  TrackFigures tracks;
  ImageFigures image;
  DiskFigures disks;
  ScanFigures scan;
};

// A warning of kind with the figures of its group, e.g.
// WarningWith(WarningKind::kNoDiskHeader, &Warning::image, {500, 0}).
template <typename Figures>
Warning WarningWith(WarningKind kind, Figures Warning::*group, const Figures& figures) {
  Warning warning;
  warning.kind = kind;
  warning.*group = figures;
  return warning;
}

// A disk can show each of its kinds once; the image one of its end and
// one of a search past a broken header.
constexpr int32_t kMaxDiskWarnings = 8;
constexpr int32_t kMaxImageWarnings = 2;

// The kind as a word for scripts, e.g. "disk-size-zero".
const char* WarningKey(WarningKind kind);

// The warning as the sentence a person reads, without a final newline.
void FormatWarning(const Warning& warning, char* text, size_t capacity);

constexpr size_t kWarningTextSize = 160;

}  // namespace kalmido
