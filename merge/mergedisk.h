// One merged disk of the set: what the report says of it, and the disk
// itself written to the merged image.
#pragma once

#include "d88write/d88writer.h"
#include "merge/weigh.h"

namespace kalmido::merge {

// Counts the tiers, finds the source whose header the disk carries, each
// file's state as a cut of the merged image would find it, the tracks to
// read again and whether the merged boot sector makes the disk disk
// `disk`; bytes is room for a copy.
void SummariseDisk(Dumps& dumps, const MergedDisk& merged, int32_t disk, uint8_t* bytes,
                   DiskSummary& summary);

// Writes the merged disk with the header of source headerSource, each
// track's records in merged order; false when the stream refused a write
// (writer.Error() says why) or a dump no longer gave the copy it gave when
// weighed (a read failed). bytes is room for a copy.
bool WriteDisk(d88write::D88Writer& writer, Dumps& dumps, const MergedDisk& merged,
               int32_t headerSource, uint8_t* bytes);

}  // namespace kalmido::merge
