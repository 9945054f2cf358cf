// kalmido-info's disk map: the catalogued area of a recognised disk as a
// grid of track index by R, each cell the file a sector belongs to and
// whether its lookup found it whole, short, marked by the imaging drive
// or not at all. Plain ASCII within 80 columns, for any terminal and any
// log.
#pragma once

#include <cstdint>

#include "checker/facts.h"
#include "checker/reportwriter.h"

namespace kalmido {

void WriteDiskMap(ReportWriter& out, const DiskFacts& facts);

// A sign of the map after the file's letter, with its words: the one
// table the map, its legend, the file lines that name a sector missing or
// short, and the JSON (for the page) all read.
struct MapSign {
  const char* key;    // the JSON's name of it
  char sign;          // as the map draws it
  const char* words;  // as the legend and the file lines say it
};

// The signs in the order the legend lists them, the cell of no file last.
enum class MapCell : uint8_t { kMissing, kShort, kMarked, kNoFile };
constexpr MapSign kMapSigns[] = {
    {"missing", '-', "sector missing"},
    {"short", '!', "sector short"},
    {"marked", '?', "sector marked"},
    {"none", '.', "no file"},
};

constexpr const MapSign& SignOf(MapCell cell) { return kMapSigns[static_cast<int>(cell)]; }

// The sign of a sector its lookup found: null for one read whole and unmarked.
const MapSign* SectorSign(const SectorFacts& sector);

// The map's size: a column for each R from kFirstSector to kLastSector,
// and a row for each track index that holds a catalogued sector of a file.
struct MapShape {
  bool used[d88::kTrackCount] = {};
};

MapShape ShapeOfMap(const DiskFacts& facts);

}  // namespace kalmido
