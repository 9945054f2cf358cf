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
  // Of the image.
  kEmptyFile,       // -
  kNoDiskHeader,    // image: the file's size as its bytes
  kTrailingBytes,   // image: bytes, offset
  kBeyondLastDisk,  // image: bytes, offset; more than a header, never read
  kBeyondMaxDisks,  // image: bytes, offset
  kPipeGoesOn,      // image: offset; a pipe still held bytes there, and was read no further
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

// A kind and the figures it speaks of: those of its group (see the kinds).
struct Warning {
  WarningKind kind = WarningKind::kDiskSizeZero;
  SizeFigures size;
  TrackFigures tracks;
  ImageFigures image;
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

// A disk can show each of its kinds once; the image each of its own.
constexpr int32_t kMaxDiskWarnings = 8;
constexpr int32_t kMaxImageWarnings = 1;

// The kind as a word for scripts, e.g. "disk-size-zero".
const char* WarningKey(WarningKind kind);

// The warning as the sentence a person reads, without a final newline.
void FormatWarning(const Warning& warning, char* text, size_t capacity);

constexpr size_t kWarningTextSize = 160;

}  // namespace kalmido
