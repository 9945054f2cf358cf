// Reading one catalogued file as a cut of the set reads it: the one read
// that every tool of the set shares, so that what one says of a file is
// what the others find.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d88/d88image.h"
#include "set/catalogue.h"

namespace kalmido {

// What a lookup of one sector of a file's run gives, taken alone.
enum class SectorState : uint8_t { kRead, kShort, kMissing };

struct SectorLookup {
  SectorState state = SectorState::kMissing;
  d88::SectorMarks marks;  // of the record found; zero when none was
  int32_t bytes = 0;       // of its data, at most a sector's
};

// Whether a read looks up each sector of the run on its own as well. A cut
// needs the run alone: a lookup of the sectors beyond where the run stopped
// reads more of the image than the cut does.
enum class SectorLookups { kNone, kEach };

struct FileRead {
  // The run in the set's sector range, as a cut reads it into the buffer
  // from its start: the bytes delivered and whether a read failed during it.
  d88::ReadOutcome run;
  // With kEach, every sector of the run in its order, whether or not the
  // run reached it (at most kLongestRunSectors); otherwise none.
  int32_t sectorCount = 0;
  SectorLookup sectors[kLongestRunSectors] = {};
};

// Where sector k of a file's run lies in the buffer the run was read into.
constexpr ptrdiff_t RunSectorOffset(int32_t k) { return ptrdiff_t{kSetSectorSize} * k; }

// Reads the file that entry places on the selected disk of image into
// buffer (capacity bytes; nothing is read when the file needs more), then,
// with kEach, looks up each sector of its run. A lookup leaves what it
// found where the run puts that sector, k x 256 bytes from the start, so
// the bytes the run delivered stay as they were and each sector's bytes
// are there to be looked at.
FileRead ReadCataloguedFile(d88::D88Image& image, const CutEntry& entry, uint8_t* buffer,
                            int32_t capacity, SectorLookups lookups);

}  // namespace kalmido
