// Each warning's sentence and key, from the figures its kind speaks of.
#include "survey/warnings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kalmido::Warning;
using kalmido::WarningKind;
using kalmido::WarningWith;

// For the kinds whose sentence holds no figures; the warning's other members keep their defaults.
Warning Of(WarningKind kind) {
  Warning warning;
  warning.kind = kind;
  return warning;
}

// WarningWith names the member that a kind's figures go into, and the braces fill that member in
// order. A figure the sentence does not use is given as 0: {1, 50, 0, 16, 9} prints 1 track, track
// 50 and the counts 16 and 9, and skips the offset between them.
TEST(FormatWarning, EachKindSaysItsOwnFigures) {
  const struct {
    // Some figures are large on purpose: 3000000000 and 4000000000 would turn negative if printed
    // as signed 32-bit numbers, and 5000000000 does not fit in 32 bits at all.
    Warning warning;
    const char* key;
    // The whole sentence, compared exactly, so a change of wording in FormatWarning has to be made
    // here too. No sentence ends in a line break.
    const char* text;
  } cases[] = {
      {Of(WarningKind::kDiskSizeZero), "disk-size-zero",
       "disk size 0: the next disk is looked for at this same offset"},
      {WarningWith(WarningKind::kDiskSizeBelowHeader, &Warning::size, {100, 0, 0}),
       "disk-size-below-header", "disk size 100 is smaller than the 688-byte disk header"},
      {WarningWith(WarningKind::kDiskPastFileEnd, &Warning::size,
                   {4000000000U, 3999000000, 1000000}),
       "disk-past-file-end",
       "disk size 4000000000 runs 3999000000 bytes past the end of the file (1000000 bytes)"},
      {WarningWith(WarningKind::kTrackInsideHeader, &Warning::tracks, {2, 3, 100}),
       "track-inside-header", "2 track offsets point into the disk header (first: track 3 at 100)"},
      {WarningWith(WarningKind::kTrackPastDiskSize, &Warning::tracks, {5, 7, 3000000000U}),
       "track-past-disk-size",
       "5 track offsets lie past the disk size (first: track 7 at 3000000000)"},
      {WarningWith(WarningKind::kSectorCountsDisagree, &Warning::tracks, {1, 50, 0, 16, 9}),
       "sector-counts-disagree",
       "records disagree on the sector count in 1 tracks (first: track 50, 16 and 9)"},
      {WarningWith(WarningKind::kTracksNotSurveyed, &Warning::tracks, {155, 6, 0, 0, 0, 262140}),
       "tracks-not-surveyed",
       "155 tracks not surveyed (first: track 6): the disk's budget of 262140 record steps was "
       "spent; the catalogued tracks were all read"},
      {Of(WarningKind::kNoTrack0), "no-track-0",
       "track 0 lists no record: the disk has no boot sector"},
      {Of(WarningKind::kEmptyFile), "empty-file", "the file is empty"},
      {WarningWith(WarningKind::kNoDiskHeader, &Warning::image, {500, 0}), "no-disk-header",
       "the file's 500 bytes are fewer than one 688-byte disk header"},
      {WarningWith(WarningKind::kTrailingBytes, &Warning::image, {100, 526080}), "trailing-bytes",
       "100 bytes after the last disk, at offset 526080, form no disk header"},
      {WarningWith(WarningKind::kBeyondLastDisk, &Warning::image, {5000000000, 688}),
       "beyond-last-disk", "5000000000 bytes from offset 688 on are not read"},
      {WarningWith(WarningKind::kBeyondMaxDisks, &Warning::image, {131520, 8417280}),
       "beyond-64-disks",
       "131520 bytes from offset 8417280 on are not read: 64 disks are the most an image "
       "yields"},
      {WarningWith(WarningKind::kPipeGoesOn, &Warning::image, {0, 65536}), "pipe-goes-on",
       "the pipe goes on past offset 65536: the rest is not read"},
  };
  for (const auto& c : cases) {
    // Names the failing case by its key, since all kinds share this one loop.
    SCOPED_TRACE(c.key);
    // The longest sentence here, the one about the spent budget, must fit in this size with its
    // terminator; a shortened text would not compare equal.
    char text[kalmido::kWarningTextSize];
    kalmido::FormatWarning(c.warning, text, sizeof text);
    // Made a std::string so that characters are compared and not addresses; EXPECT_STREQ does the
    // same for the key. Neither check is fatal, so a wrong sentence does not hide a wrong key or
    // the cases after it.
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_STREQ(kalmido::WarningKey(c.warning.kind), c.key);
  }
}

}  // namespace
