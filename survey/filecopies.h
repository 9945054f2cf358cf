// The copies of each file of the set compared across the images given:
// where several dumps of one disk hold the same bytes, where they first
// part, and whether merging them may give more than the copy the folder
// keeps. The digests they are compared by are taken as the facts are
// gathered: the image a copy came from is closed by the time it is compared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "survey/facts.h"

namespace kalmido {

// The SHA-256 of the bytes a cut writes, from the buffer the run read them into.
void DigestCut(const TransferBuffer& buffer, FileFacts& file);

// The print of the bytes of a sector that a lookup delivered; 0 for none.
SectorPrint PrintSector(const uint8_t* sector, int32_t bytes);

// The bytes of a sector are all one value: the filler of a sector that
// was never written, or of a read that gave nothing. False for none.
bool SectorIsFiller(const uint8_t* sector, int32_t bytes);

// Calls visit(file, image) for the copy of row `row` of set disk `disk` on
// every disk of the images taken as that disk, in the order the runs cut
// them; image is the index of the image that holds it.
template <typename Visit>
void ForEachCopy(const CheckFacts& facts, int32_t disk, int32_t row, Visit&& visit) {
  for (int32_t i = 0; i < facts.imageCount; ++i) {
    const ImageFacts& image = facts.images[i];
    for (int32_t d = 0; d < image.diskCount; ++d) {
      const DiskFacts& copy = image.disks[d];
      if (copy.recognisedAs == disk && row < copy.fileCount) {
        visit(copy.files[row], i);
      }
    }
  }
}

// ForEachCopy over the images that are reads of their own: the copies
// that witness the disk's bytes.
template <typename Visit>
void ForEachWitnessCopy(const CheckFacts& facts, int32_t disk, int32_t row, Visit&& visit) {
  ForEachCopy(facts, disk, row, [&](const FileFacts& file, int32_t image) {
    if (facts.images[image].witness.Counts()) {
      visit(file, image);
    }
  });
}

// The copy of the file that the folder keeps; null when no run writes it.
const FileFacts* KeptCopy(const CheckFacts& facts, int32_t disk, int32_t row);

// Fills facts.copies, unless a disk number is forced; after
// MarkOverwrittenCopies, which decides the kept copy.
void CompareCopies(CheckFacts& facts);

// How the copies of this copy's file compare.
const FileCopies& CopiesOf(const CheckFacts& facts, const FileFacts& file);

// The state of a copy as the verdict counts it: its cut's, but undecided
// for the kept copy, complete, of a file whose complete copies differ.
FileState JudgedState(const CheckFacts& facts, const FileFacts& file);

// Some file's copies differ, or one is doubtful where another is sound.
bool MergeAdvised(const CheckFacts& facts);

// Some file the merge is advised for has a sector that no merge of the
// copies decides (FileCopies::Tied).
bool FurtherReadAdvised(const CheckFacts& facts);

// Why a merge of the dumps is worth running: the copies it weighs (with a
// further read added where they tie, FurtherReadAdvised); else, where no
// copy of a file differs, disks of the set that lie past a broken header
// (pastBrokenHeader), which the merged image chains; else a disk of the
// set read more than once (by two reads of their own, not under a forced
// number): the merge weighs every sector of it, where the comparison reads
// the catalogued ones alone, so reads that agree on every file may still
// give a better image. The report advises the first three in words; the
// last it does not advise, as no file of the folder would change.
enum class MergeReason : uint8_t { kNone, kCopies, kCopiesTied, kBrokenHeader, kSeveralReads };

MergeReason MergeReasonOf(const CheckFacts& facts, bool pastBrokenHeader);

// The reason as the JSON names it; null for kNone.
const char* MergeReasonKey(MergeReason reason);

// Why the merge is advised, returned, and the command it gives, into
// text: "kalmido-merge -o merged.d88 IMAGE...", the real paths as shell
// words (control bytes spelled out, so the same command serves the
// terminal and the JSON); the tool's name alone where the images do not
// fit. Null, with text empty, for a reason the report does not advise.
const char* FormatMergeAdvice(const CheckFacts& facts, bool pastBrokenHeader, char* text,
                              size_t capacity);

// Room for the command with every image's path quoted.
constexpr size_t kMergeCommandSize = size_t{16} * 1024;

}  // namespace kalmido
