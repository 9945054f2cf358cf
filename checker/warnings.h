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
  kDiskSizeBelowHeader,   // size
  kDiskPastFileEnd,       // size, bytes past the end, file size
  kTrackInsideHeader,     // tracks, first track, its offset
  kTrackPastDiskSize,     // tracks, first track, its offset
  kSectorCountsDisagree,  // tracks, first track, the two counts
  kTracksNotSurveyed,     // tracks, first track, the budget of record steps
  kNoTrack0,              // -
  kForcedOverOtherDisk,   // the disk its boot sector makes it, the disk forced, the first again
  // Of the image.
  kEmptyFile,       // -
  kNoDiskHeader,    // file size
  kTrailingBytes,   // bytes, offset
  kBeyondLastDisk,  // bytes, offset: more than a header, never read
  kBeyondMaxDisks,  // bytes, offset
  kPipeGoesOn,      // offset: a pipe still held bytes there, and was read no further
  kScanStopped,     // broken header's offset, where the scan stopped, its budget of steps
};

constexpr int32_t kWarningValues = 4;

struct Warning {
  WarningKind kind = WarningKind::kDiskSizeZero;
  int64_t values[kWarningValues] = {};
};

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
