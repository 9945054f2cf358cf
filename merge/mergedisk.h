// One merged disk of the set: what the report says of it, and the disk
// itself written to the merged image.
#pragma once

#include "console/globals.h"
#include "d88write/d88writer.h"
#include "merge/weigh.h"

namespace kalmido::merge {

// Counts the tiers, finds the source whose header the disk carries,
// whether its boot sector is unresolved, the tracks to read again and
// the catalogued files of disk `disk` with the dump that gave each sector.
void SummariseDisk(const MergedDisk& merged, int32_t disk, DiskSummary& summary);

// What a run of the extraction finds on the disk at position of the
// written merged image, open in image: whether its boot sector makes it
// disk `disk`, and each file's state and bytes as the set's read of a
// catalogued file finds them, with the dumps that gave the sectors read.
// buffer is the transfer buffer.
void JudgeWrittenDisk(d88::D88Image& image, int32_t position, TransferBuffer& buffer, int32_t disk,
                      DiskSummary& summary);

// Adds what each source of the merged disk held marked and lacked to its
// dump's counts.
void CountDumpCopies(const MergedDisk& merged, MergeFacts& facts);

// Writes the merged disk with the header of source headerSource, each
// track's records in merged order; false when the stream refused a write
// (writer.Error() says why) or a dump no longer gave the copy it gave when
// weighed (a read failed). bytes is room for a copy.
bool WriteDisk(d88write::D88Writer& writer, Dumps& dumps, const MergedDisk& merged,
               int32_t headerSource, uint8_t* bytes);

// Writes the source's disk as its dump holds it, header and records byte
// for byte, through buffer; false when the stream refused a write
// (writer.Error() says why) or the dump did not give the whole disk.
bool WriteConvertedDisk(d88write::D88Writer& writer, Dumps& dumps, const Source& source,
                        TransferBuffer& buffer);

}  // namespace kalmido::merge
