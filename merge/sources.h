// Which disks of the dumps are copies of which disk of the set: by the
// boot sector first, as the extraction recognises it; a disk that it does
// not recognise, by the sectors it shares with the disks that it does.
#pragma once

#include "console/globals.h"
#include "merge/copies.h"
#include "merge/mergefacts.h"

namespace kalmido::merge {

// The room that matching by content reads a sector pair into.
struct MatchBuffers {
  uint8_t own[kMaxCopyBytes];
  uint8_t other[kMaxCopyBytes];
  SectorId ids[kMaxTrackSectors];
};

// Fills facts.dumps and the sources of each disk of the set (facts.disks[n].sources),
// those recognised by their boot sector first, in dump order, then those
// matched by content. The disks of a dump are those of its chain, then
// those kalmido-info finds past a broken header of it, gathered into scan
// through the transfer buffer; a disk is recognised by its boot sector as
// the gathering recognised it.
void FindSources(Dumps& dumps, TransferBuffer& buffer, MatchBuffers& buffers, ImageFacts& scan,
                 MergeFacts& facts);

}  // namespace kalmido::merge
