/*
 * Turns a warning into its script key or its readable sentence through one constant table.
 * WarningKey and FormatWarning both go through TextOf, which finds the row for the kind; the row's
 * formatter then prints from the one group of figures that belongs to that kind. Nothing here
 * checks that this group was filled in, so figures left at their defaults print as 0.
 */
#include "survey/warnings.h"

#include <cinttypes>
#include <cstdio>

#include "d88/d88image.h"

namespace kalmido {

namespace {

// The sizes the sentences spell out.
static_assert(d88::kHeaderSize == 688, "the sentences say a 688-byte disk header");
// The operand is widened to int64_t first, so the product is computed in 64 bits. A different cap
// stops the build here until the kPipeCapped sentence is reworded.
static_assert(d88::FileWindow::kSpoolCap == int64_t{256} * 1024 * 1024,
              "the sentences say 256 MiB");

// Writes a warning's sentence from its figures, each from a literal format.
using WarningFormat = void (*)(const Warning& warning, char* text, size_t capacity);

// One row per kind. The formatters are lambdas that capture nothing, so they convert to plain
// function pointers and the whole table can be constant. The key is a literal, so it outlives any
// caller's use of it.
struct WarningText {
  WarningKind kind;
  const char* key;
  WarningFormat format;
};

// Rows are found by kind, not by position, so their order is free except for the first, which is
// also TextOf's fallback. A formatter must read only the group that the enum's comment names for
// its kind, and each PRI macro must match the width of its field, since snprintf converts nothing.
constexpr WarningText kWarningTexts[] = {
    {WarningKind::kDiskSizeZero, "disk-size-zero",
     [](const Warning&, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "disk size 0: the next disk is looked for at this same offset");
     }},
    {WarningKind::kDiskSizeBelowHeader, "disk-size-below-header",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "disk size %" PRIu32 " is smaller than the 688-byte disk header",
                     w.size.diskSize);
     }},
    {WarningKind::kDiskPastFileEnd, "disk-past-file-end",
     [](const Warning& w, char* text, size_t capacity) {
       // For a disk at offset 0 with diskSize 1000 in an 800-byte file, pastEnd is 200: "disk size
       // 1000 runs 200 bytes past the end of the file (800 bytes)".
       std::snprintf(text, capacity,
                     "disk size %" PRIu32 " runs %" PRId64
                     " bytes past the end of the file (%" PRId64 " bytes)",
                     w.size.diskSize, w.size.pastEnd, w.size.fileSize);
     }},
    {WarningKind::kTrackInsideHeader, "track-inside-header",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "%" PRId32 " track offsets point into the disk header (first: track %" PRId32
                     " at %" PRIu32 ")",
                     w.tracks.tracks, w.tracks.firstTrack, w.tracks.firstOffset);
     }},
    {WarningKind::kTrackPastDiskSize, "track-past-disk-size",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "%" PRId32 " track offsets lie past the disk size (first: track %" PRId32
                     " at %" PRIu32 ")",
                     w.tracks.tracks, w.tracks.firstTrack, w.tracks.firstOffset);
     }},
    {WarningKind::kSectorCountsDisagree, "sector-counts-disagree",
     [](const Warning& w, char* text, size_t capacity) {
       // With tracks 3, firstTrack 5 and counts 16 and 15 it ends "in 3 tracks (first: track 5, 16
       // and 15)"; the two counts describe the first track alone.
       std::snprintf(text, capacity,
                     "records disagree on the sector count in %" PRId32
                     " tracks (first: track %" PRId32 ", %" PRId32 " and %" PRId32 ")",
                     w.tracks.tracks, w.tracks.firstTrack, w.tracks.sectorCount,
                     w.tracks.otherSectorCount);
     }},
    {WarningKind::kTracksNotSurveyed, "tracks-not-surveyed",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "%" PRId32 " tracks not surveyed (first: track %" PRId32
                     "): the disk's budget of %" PRId64
                     " record steps was spent; the catalogued tracks were all read",
                     w.tracks.tracks, w.tracks.firstTrack, w.tracks.recordSteps);
     }},
    {WarningKind::kNoTrack0, "no-track-0",
     [](const Warning&, char* text, size_t capacity) {
       std::snprintf(text, capacity, "track 0 lists no record: the disk has no boot sector");
     }},
    {WarningKind::kForcedOverOtherDisk, "forced-over-other-disk",
     [](const Warning& w, char* text, size_t capacity) {
       // bootDisk is passed twice because the sentence ends on it again: bootDisk 1 forced as 2
       // reads "the files it writes as disk 2 hold disk 1's bytes".
       std::snprintf(text, capacity,
                     "its boot sector makes it disk %" PRId32
                     " of the set: the files it writes as disk %" PRId32 " hold disk %" PRId32
                     "'s bytes",
                     w.disks.bootDisk, w.disks.forcedDisk, w.disks.bootDisk);
     }},
    {WarningKind::kEmptyFile, "empty-file",
     [](const Warning&, char* text, size_t capacity) {
       std::snprintf(text, capacity, "the file is empty");
     }},
    {WarningKind::kNoDiskHeader, "no-disk-header",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "the file's %" PRId64 " bytes are fewer than one 688-byte disk header",
                     w.image.bytes);
     }},
    {WarningKind::kTrailingBytes, "trailing-bytes",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "%" PRId64 " bytes after the last disk, at offset %" PRId64
                     ", form no disk header",
                     w.image.bytes, w.image.offset);
     }},
    {WarningKind::kBeyondLastDisk, "beyond-last-disk",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity, "%" PRId64 " bytes from offset %" PRId64 " on are not read",
                     w.image.bytes, w.image.offset);
     }},
    {WarningKind::kBeyondMaxDisks, "beyond-64-disks",
     [](const Warning& w, char* text, size_t capacity) {
       // The limit of 64 is spelled out in both the key and the sentence, so a change to it has to
       // reach both.
       std::snprintf(text, capacity,
                     "%" PRId64 " bytes from offset %" PRId64
                     " on are not read: 64 disks are the most an image yields",
                     w.image.bytes, w.image.offset);
     }},
    {WarningKind::kPipeGoesOn, "pipe-goes-on",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "the pipe goes on past offset %" PRId64 ": the rest is not read",
                     w.image.offset);
     }},
    {WarningKind::kPipeCapped, "pipe-capped",
     [](const Warning& w, char* text, size_t capacity) {
       // The figure comes from the warning while "256 MiB" is fixed text; at the cap, bytes is
       // 268435456.
       std::snprintf(text, capacity,
                     "the pipe goes on past the %" PRId64
                     " bytes (256 MiB) that are kept of a pipe: the rest is not read",
                     w.image.bytes);
     }},
    {WarningKind::kScanStopped, "scan-stopped",
     [](const Warning& w, char* text, size_t capacity) {
       std::snprintf(text, capacity,
                     "the search for disks past the broken header at offset %" PRId32
                     " gave up at offset %" PRId32 ": its %" PRId64 " steps were spent",
                     w.scan.brokenHeaderAt, w.scan.stoppedAt, w.scan.steps);
     }},
};

// Scans the rows in order and always returns a valid reference, so callers need no null check. A
// kind without a row would be reported as disk-size-zero, which is why a new kind needs its row
// added along with it.
const WarningText& TextOf(WarningKind kind) {
  for (const WarningText& text : kWarningTexts) {
    if (text.kind == kind) {
      return text;
    }
  }
  return kWarningTexts[0];
}

}  // namespace

const char* WarningKey(WarningKind kind) { return TextOf(kind).key; }

// The formatters write through snprintf, so a sentence longer than capacity - 1 characters is cut
// there and still ends in a null; a capacity of 0 writes nothing.
void FormatWarning(const Warning& warning, char* text, size_t capacity) {
  TextOf(warning.kind).format(warning, text, capacity);
}

}  // namespace kalmido
