// kalmido-info's disk map: the catalogued area of a recognised disk as a
// grid of track index by R, each cell the file a sector belongs to and
// whether its lookup found it whole, short, marked by the imaging drive
// or not at all. Plain ASCII within 80 columns, for any terminal and any
// log.
#pragma once

#include <cstdint>

#include "report/reportwriter.h"
#include "report/words.h"
#include "survey/facts.h"

namespace kalmido {

void WriteDiskMap(ReportWriter& out, const DiskFacts& facts);

// The sign of a sector its lookup found: null for one read whole and unmarked.
const MapSign* SectorSign(const SectorFacts& sector);

// The map's size: a column for each R from kFirstSector to kLastSector,
// and a row for each track index that holds a catalogued sector of a file.
struct MapShape {
  bool used[d88::kTrackCount] = {};
};

MapShape ShapeOfMap(const DiskFacts& facts);

}  // namespace kalmido
