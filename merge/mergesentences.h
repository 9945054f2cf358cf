// The sentences of kalmido-merge's report, made once from the facts: the
// text report wraps them, the JSON document carries them as they are.
#pragma once

#include <cstddef>

#include "merge/mergefacts.h"

namespace kalmido::merge {

// "dump 1: a.d88: disk 0, disk 1, disk 2 by its sectors, left out, disk 3
// past a broken header"; a run of disks alike: "positions 1 to 63 left out".
// Of a dump that is no D88 image, kalmido-info's sentence on it: "dump 1:
// dumps.zip: not a D88 image: it looks like a zip archive".
void FormatDumpLine(const MergeFacts& facts, int32_t d, char* text, size_t capacity);

// Why the disk at position p of dump d was matched by its sectors or left
// out: "the disk at position 2 shares 2,611 of its 2,615 readable
// sectors with disk 2, and its boot sector names no disk of the set"; of
// a disk found past a broken header, also how it was matched: "the disk
// at offset 263040, found past a broken header at offset 131520, is disk
// 2 of the set by its boot sector".
// A run of left-out disks alike, p to last, is said once: "the disk at
// each of positions 1 to 63 is left out: ...".
void FormatMatch(const MergeFacts& facts, int32_t d, int32_t p, int32_t last, char* text,
                 size_t capacity);

// Of a disk decoded from a capture that is no copy of a disk of the set:
// "converted other.scp (dump 3): written as read, the disk at position 4
// of out.d88: 1440 sectors, 1440 clean".
void FormatConverted(const MergeFacts& facts, int32_t d, int32_t p, char* text, size_t capacity);

// The last disk of the run from position p of the chain's disks left out
// for the same reason with the same figures, a broken header read again
// and again; p when the next is not alike.
int32_t LastAlike(const DumpFacts& dump, int32_t p);

// "disk 1 from dumps 1, 2, 3, header of dump 1: 481 sectors, 481 clean
// from 3 dumps, 0 contested, 0 voted, 0 unresolved", or "disk 1: in no
// dump".
void FormatDiskLine(const MergeFacts& facts, int32_t disk, char* text, size_t capacity);

// "copies disagreed on 1 sector, the first track 52 (C 26 H 0) R 3: 2
// of 3 clean copies agree, the most won"; empty when none did.
void FormatContest(const DiskSummary& disk, char* text, size_t capacity);

// "its merged boot sector names no disk of the set: kalmido-extract will
// pass over this disk", with why; empty when the boot sector is sound.
void FormatBootTrouble(const DiskSummary& disk, char* text, size_t capacity);

// "complete  2816 bytes, from dumps 1, 2", after the file's name.
void FormatFile(const MergedFile& file, char* text, size_t capacity);

// "track 52 (cylinder 26, side 0): settles MUS203", with the advice for
// a tie of disks copied.
void FormatReread(const DiskSummary& disk, const Reread& reread, char* text, size_t capacity);

// "on 1 contested sector, the first track 75 (C 37 H 1) R 11, the majority
// is dumps 2, 3, whose copies of the disk are identical: identical copies
// decided it"; empty when no majority rests on such copies alone.
void FormatTwinsDecided(const DiskSummary& disk, char* text, size_t capacity);

// "merged out.d88: 4 disks, 34 of 34 files complete", with the disks
// converted after them; of disks converted alone: "converted out.d88: 1
// disk written as read; no disk of the set".
void FormatVerdict(const MergeFacts& facts, char* text, size_t capacity);

}  // namespace kalmido::merge
