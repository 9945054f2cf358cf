/*
 * Turns a warning into words from one constant table. Both public functions go through the same
 * lookup, so the key for scripts and the sentence for people come from one row. The key points
 * into the table and lives as long as the program, while the sentence is written to the caller's
 * buffer. Nothing is kept between calls.
 */
#include "checker/warnings.h"

#include <cinttypes>
#include <cstdio>

#include "d88/d88image.h"

namespace kalmido {

namespace {

// The lookup stops at the first row whose kind matches, so a second row of the same kind would
// never be reached.
struct WarningText {
  WarningKind kind;
  const char* key;
  // May name at most four values, each with PRId64, since FormatWarning passes four 64-bit
  // integers whatever the kind. For kDiskPastFileEnd the values 1000, 200 and 800 give "disk size
  // 1000 runs 200 bytes past the end of the file (800 bytes)".
  const char* format;
};

// Each format takes the warning's values in order; those it does not
// name are ignored.
constexpr WarningText kWarningTexts[] = {
    {WarningKind::kDiskSizeZero, "disk-size-zero",
     "disk size 0: the next disk is looked for at this same offset"},
    {WarningKind::kDiskSizeBelowHeader, "disk-size-below-header",
     "disk size %" PRId64 " is smaller than the 688-byte disk header"},
    {WarningKind::kDiskPastFileEnd, "disk-past-file-end",
     "disk size %" PRId64 " runs %" PRId64 " bytes past the end of the file (%" PRId64 " bytes)"},
    {WarningKind::kTrackInsideHeader, "track-inside-header",
     "%" PRId64 " track offsets point into the disk header (first: track %" PRId64 " at %" PRId64
     ")"},
    {WarningKind::kTrackPastDiskSize, "track-past-disk-size",
     "%" PRId64 " track offsets lie past the disk size (first: track %" PRId64 " at %" PRId64 ")"},
    {WarningKind::kSectorCountsDisagree, "sector-counts-disagree",
     "records disagree on the sector count in %" PRId64 " tracks (first: track %" PRId64
     ", %" PRId64 " and %" PRId64 ")"},
    {WarningKind::kTracksNotSurveyed, "tracks-not-surveyed",
     "%" PRId64 " tracks not surveyed (first: track %" PRId64 "): the disk's budget of %" PRId64
     " record steps was spent; the catalogued tracks were all read"},
    {WarningKind::kNoTrack0, "no-track-0", "track 0 lists no record: the disk has no boot sector"},
    {WarningKind::kForcedOverOtherDisk, "forced-over-other-disk",
     "its boot sector makes it disk %" PRId64 " of the set: the files it writes as disk %" PRId64
     " hold disk %" PRId64 "'s bytes"},
    {WarningKind::kEmptyFile, "empty-file", "the file is empty"},
    {WarningKind::kNoDiskHeader, "no-disk-header",
     "the file's %" PRId64 " bytes are fewer than one 688-byte disk header"},
    {WarningKind::kTrailingBytes, "trailing-bytes",
     "%" PRId64 " bytes after the last disk, at offset %" PRId64 ", form no disk header"},
    {WarningKind::kBeyondLastDisk, "beyond-last-disk",
     "%" PRId64 " bytes from offset %" PRId64 " on are not read"},
    {WarningKind::kBeyondMaxDisks, "beyond-64-disks",
     "%" PRId64 " bytes from offset %" PRId64
     " on are not read: 64 disks are the most an image yields"},
    {WarningKind::kPipeGoesOn, "pipe-goes-on",
     "the pipe goes on past offset %" PRId64 ": the rest is not read"},
    {WarningKind::kScanStopped, "scan-stopped",
     "the search for disks past the broken header at offset %" PRId64 " gave up at offset %" PRId64
     ": its %" PRId64 " steps were spent"},
};

const WarningText& TextOf(WarningKind kind) {
  for (const WarningText& text : kWarningTexts) {
    if (text.kind == kind) {
      return text;
    }
  }
  // A kind without a row ends here and would speak as disk-size-zero, so a new kind needs its own
  // row.
  return kWarningTexts[0];
}

}  // namespace

const char* WarningKey(WarningKind kind) { return TextOf(kind).key; }

// A sentence too long for the buffer is cut to capacity - 1 characters and still ends in a null,
// as long as capacity is not 0.
void FormatWarning(const Warning& warning, char* text, size_t capacity) {
  const int64_t* v = warning.values;
  std::snprintf(text, capacity, TextOf(warning.kind).format, v[0], v[1], v[2], v[3]);
}

}  // namespace kalmido
