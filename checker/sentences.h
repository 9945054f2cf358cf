// The sentences of kalmido-info's report, made once from the facts so that
// the text report, the JSON document and the page all say the same words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/textline.h"
#include "survey/facts.h"

namespace kalmido {

// "not read: it cannot be opened: REASON", after the image's name.
void FormatOpenFailure(const ImageFacts& image, char* text, size_t capacity);

// Why the extraction cuts nothing from an image, after its name: it cannot
// be opened (FormatOpenFailure), it is plainly no D88 image (FormatForeign),
// or "no disk of the set found" on its chain. False, with text empty,
// where its chain holds a disk of the set.
bool FormatImageYield(const ImageFacts& image, char* text, size_t capacity);

// "disk at position 0, offset 0: size 131520, media 0x00 (2D), 31 present
// tracks, name "X""; "disk at offset X, found past a broken header at
// offset B: ..." for a disk off the chain.
void FormatDiskHeader(const DiskFacts& disk, char* text, size_t capacity);

// "signature "KALMIDO II   Sys": disk 0 of the set", after "boot sector: ".
void FormatBootVerdict(const DiskFacts& disk, char* text, size_t capacity);

// What a file's copy on disk `disk` of image `image` holds, after its name:
// "complete  4096 bytes", "partial   768 of 2816 bytes, track 75 C 37 H 1
// R 14: sector short", and whether a later copy writes over it.
void FormatFileState(const CheckFacts& facts, int32_t image, const FileFacts& file, char* text,
                     size_t capacity);

// "disks at positions 4 to 63: 60 headers that make no sense as disks, from
// offset X on (first: WARNING)", for the run of implausible disks
// first..last.
void FormatImplausibleRun(const ImageFacts& image, int32_t first, int32_t last, char* text,
                          size_t capacity);

// "images 1 and 3 are the same file: counted once", or "images 1 and 2
// hold the same bytes: counted once", of image i, a repeat of an earlier
// input; the images counted from 1, as given.
void FormatRepeat(const ImageFacts& image, int32_t i, char* text, size_t capacity);

// "capture: SCP flux, 3 revolutions, 250 kbps, 40 cylinders, read on 80
// drive tracks; 480 sectors read cleanly in the first revolution, 1 only
// in a later one, 0 with no good copy"; empty for no capture.
void FormatCapture(const capture::CaptureSummary& capture, char* text, size_t capacity);

// "capture: found at drive tracks 4 and 6; 16 sectors read cleanly in the
// first revolution, 0 only in a later one, 0 with no good copy", of track
// index of a disk decoded from a capture; where the drive found it is said
// only where it is not index.
void FormatTrackReads(const capture::TrackReads& reads, int32_t index, char* text, size_t capacity);

// "scp" or "hfe"; null for no capture.
const char* CaptureKindKey(capture::Kind kind);

// "read disk 1 a third time: no majority of the dumps' clean copies
// decides track 75 C 37 H 1 R 11 of MUS101", where some sector of a file
// whose merge is advised is tied; false, with text empty, where none is.
bool FormatFurtherRead(const CheckFacts& facts, char* text, size_t capacity);

// "disk 1" or "disks 0, 2", of the disks of the set that `which` holds;
// their count.
int32_t AddSetDisks(const bool (&which)[kSetDiskCount], TextLine& line);

// "read error at offset X: reason".
void FormatReadError(const d88::ReadError& error, char* text, size_t capacity);

// The last disk of the run of implausible disks that begins at `first`,
// or first itself where fewer than two lie together.
int32_t ImplausibleRunEnd(const ImageFacts& image, int32_t first);

}  // namespace kalmido
