#include "checker/diskmap.h"

#include <cstdio>

namespace kalmido {

namespace {

constexpr int32_t kSectorsPerTrack = kLastSector - kFirstSector + 1;
constexpr int32_t kLegendPerLine = 7;
// "    track 163" and three columns a sector, with room for the newline.
constexpr int32_t kRowSize = 16 + 3 * kSectorsPerTrack;

// A cell: the file's letter and the lookup's sign; ". " where no file lies.
// After the letter of a sector read whole and unmarked: nothing.
constexpr char kReadWhole = ' ';

struct Cell {
  char file = SignOf(MapCell::kNoFile).sign;
  char sign = kReadWhole;
};

struct Grid {
  Cell cells[d88::kTrackCount][kSectorsPerTrack];
  MapShape shape;
};

char FileLetter(int32_t j) { return static_cast<char>('A' + j); }

// Each sector of the disk's files that lies on the map: its track index,
// its column, the file's number and what its lookup found.
template <typename Visit>
void ForEachMapCell(const DiskFacts& facts, Visit visit) {
  for (int32_t j = 0; j < facts.fileCount; ++j) {
    const FileFacts& file = facts.files[j];
    ForEachRunSector(file.entry, [&](int32_t k, const d88::SectorAddress& at) {
      const int32_t column = at.r - kFirstSector;
      if (k < file.sectorCount && at.track >= 0 && at.track < d88::kTrackCount && column >= 0 &&
          column < kSectorsPerTrack) {
        visit(at.track, column, j, file.sectors[k]);
      }
    });
  }
}

// Some sector of the disk's files was read from a capture.
// The signs of the legend's first line, in its order.
constexpr MapCell kLegendCells[] = {MapCell::kMissing, MapCell::kShort, MapCell::kMarked,
                                    MapCell::kNoFile};

bool FromCapture(const DiskFacts& facts) {
  bool read = false;
  ForEachMapCell(facts, [&](int32_t, int32_t, int32_t, const SectorFacts& sector) {
    read = read || sector.goodRevolutions >= 0;
  });
  return read;
}

void WriteLegend(ReportWriter& out, const DiskFacts& facts) {
  out.Print("  map of disk %d of the set: track index by R, a letter for each file;\n",
            facts.recognisedAs);
  out.Print("  after it");
  for (const MapCell cell : kLegendCells) {
    const MapSign& sign = SignOf(cell);
    out.Print("%s %c %s", cell == MapCell::kNoFile ? ";" : ",", sign.sign, sign.words);
  }
  out.Print("\n");
  // Only a capture's revolutions can save a sector late; a D88 image's
  // legend stays as it was.
  if (FromCapture(facts)) {
    const MapSign& later = SignOf(MapCell::kSavedLater);
    out.Print("  %c %s\n", later.sign, later.words);
  }
  for (int32_t j = 0; j < facts.fileCount; ++j) {
    const bool lineStart = j % kLegendPerLine == 0;
    const bool lineEnd = j % kLegendPerLine == kLegendPerLine - 1 || j == facts.fileCount - 1;
    out.Print(lineEnd ? "%s%c %s\n" : "%s%c %-6s", lineStart ? "    " : "  ", FileLetter(j),
              facts.files[j].name);
  }
}

// "    track  75  A  A- ...", without trailing blanks.
void WriteRow(ReportWriter& out, int32_t track, const Cell (&cells)[kSectorsPerTrack]) {
  char row[kRowSize];
  int32_t used = std::snprintf(row, sizeof row, "    track %3d", track);
  for (const Cell& cell : cells) {
    row[used++] = ' ';
    row[used++] = cell.file;
    row[used++] = cell.sign;
  }
  while (used > 0 && row[used - 1] == ' ') {
    --used;
  }
  row[used++] = '\n';
  out.Write(row, static_cast<size_t>(used));
}

void WriteRows(ReportWriter& out, const Grid& grid) {
  out.Print("    R        ");
  for (int32_t r = kFirstSector; r <= kLastSector; ++r) {
    out.Print(r == kLastSector ? " %d\n" : " %-2d", r);
  }
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (grid.shape.used[track]) {
      WriteRow(out, track, grid.cells[track]);
    }
  }
}

}  // namespace

const MapSign* SectorSign(const SectorFacts& sector) {
  switch (sector.state) {
    case SectorState::kRead:
      if (sector.Marked()) {
        return &SignOf(MapCell::kMarked);
      }
      return sector.laterOnly ? &SignOf(MapCell::kSavedLater) : nullptr;
    case SectorState::kShort:
      return &SignOf(MapCell::kShort);
    case SectorState::kMissing:
      return &SignOf(MapCell::kMissing);
  }
  return nullptr;
}

MapShape ShapeOfMap(const DiskFacts& facts) {
  MapShape shape;
  ForEachMapCell(facts, [&](int32_t track, int32_t, int32_t, const SectorFacts&) {
    shape.used[track] = true;
  });
  return shape;
}

void WriteDiskMap(ReportWriter& out, const DiskFacts& facts) {
  if (facts.fileCount == 0) {
    return;
  }
  Grid grid;
  ForEachMapCell(facts, [&](int32_t track, int32_t column, int32_t j, const SectorFacts& sector) {
    const MapSign* sign = SectorSign(sector);
    grid.cells[track][column] = Cell{FileLetter(j), sign != nullptr ? sign->sign : kReadWhole};
  });
  grid.shape = ShapeOfMap(facts);
  WriteLegend(out, facts);
  WriteRows(out, grid);
}

}  // namespace kalmido
