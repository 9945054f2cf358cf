// Builds D88 images in memory for the tests, the sample, the benchmark and
// the fuzz corpus. Never linked into the tools.
//
// A disk is described by its tracks and their sector records; Build() lays
// them out after the 688-byte header and fills in the disk size and the
// track offset table. Any field can be overridden afterwards with PutLE16 /
// PutLE32 on the built bytes, which is how malformed images are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d88/d88image.h"

namespace d88build {

using Bytes = std::vector<uint8_t>;

constexpr int kBuilderHeaderSize = d88::kHeaderSize;
constexpr int kBuilderRecordHeaderSize = d88::kSectorHeaderSize;
constexpr int kStandardSectorSize = 256;
constexpr int kStandardSectorsPerTrack = 16;

struct Sector {
  uint8_t c = 0;
  uint8_t h = 0;
  uint8_t r = 0;
  uint8_t n = 1;
  Bytes data;
  int sectorCount = -1;  // -1: the number of records in the track
  int dataSize = -1;     // -1: data.size()
  uint8_t deletedMark = 0;
  uint8_t status = 0;
};

class DiskBuilder {
 public:
  DiskBuilder& Name(const std::string& name);  // raw bytes, up to 17
  DiskBuilder& MediaType(uint8_t type);
  // Records are stored in the order given.
  DiskBuilder& AddTrack(int index, std::vector<Sector> sectors);
  // R 1 to 16 of 256 bytes, C = index / 2, H = index % 2, each filled with
  // SectorContent(seed, index, r).
  DiskBuilder& StandardTrack(int index, int seed);

  Bytes Build() const;

 private:
  struct Track {
    int index;
    std::vector<Sector> sectors;
  };
  std::string name_;
  uint8_t mediaType_ = 0;
  std::vector<Track> tracks_;
};

// Distinct, recognisable content for a sector: a readable label followed by
// a pattern derived from (seed, track, r).
Bytes SectorContent(int seed, int track, int r, int size = kStandardSectorSize);

// The records of a standard track, for tests that reorder or alter them.
std::vector<Sector> StandardSectors(int index, int seed);

// R 1 to count of track index, of size code n, C = index / 2, H = index %
// 2, each filled with SectorContent(index, index, r, its size).
std::vector<Sector> NumberedSectors(int index, int count, uint8_t n);

// A disk as a drive formats it, no disk of the set: tracks 0 to 3 and 76
// of NumberedSectors, track 0 in FM (density 0x40) where fm says so.
Bytes FormattedDisk(int count, uint8_t n, bool fm, uint8_t media);

Bytes Concat(const std::vector<Bytes>& parts);

void PutLE16(Bytes& bytes, size_t offset, uint16_t value);
void PutLE32(Bytes& bytes, size_t offset, uint32_t value);

// The file offset of track index's table entry, within a disk's header.
size_t TrackEntryOffset(int index);
uint32_t GetLE32(const Bytes& bytes, size_t offset);

}  // namespace d88build
