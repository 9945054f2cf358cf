// Writes the benchmark's images.
//   makebenchimages chain64 OUT   64 chained data disks
//   makebenchimages records K OUT one data disk 1 whose catalogued tracks
//                                 hold K records each, the catalogued
//                                 sectors last; prints the records that the
//                                 tool's lookups pass over
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "imagebuilder/kalmidoset.h"
#include "tool/catalogue.h"

namespace {

using d88build::Bytes;

void Write(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Filler records carry R 0, which no lookup asks for, and no data.
std::vector<d88build::Sector> CrowdedTrack(int index, int records) {
  std::vector<d88build::Sector> sectors;
  for (int k = 0; k < records - d88build::kStandardSectorsPerTrack; ++k) {
    d88build::Sector filler;
    filler.c = static_cast<uint8_t>(index / 2);
    filler.h = static_cast<uint8_t>(index % 2);
    filler.r = 0;
    sectors.push_back(filler);
  }
  for (d88build::Sector& sector : d88build::StandardSectors(index, 1)) {
    sectors.push_back(sector);
  }
  return sectors;
}

// Records passed by the lookups of disk 1's cuts: the lookup of R walks
// the fillers and the R - 1 sectors before it, then R itself.
long RecordsPassed(int records) {
  const kalmido::DiskCatalogue* catalogue = kalmido::FindCatalogue(1);
  long passed = 1;  // the boot sector, the only record of track 0
  for (int j = 0; catalogue->rows[j].track != 0; ++j) {
    int r = catalogue->rows[j].firstSector;
    for (int s = 0; s < catalogue->rows[j].length / 256; ++s) {
      passed += records - d88build::kStandardSectorsPerTrack + r;
      r = r == 16 ? 1 : r + 1;
    }
  }
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "chain64") == 0) {
    std::vector<Bytes> disks;
    for (int i = 0; i < 64; ++i) {
      disks.push_back(d88build::SetDisk(1 + i % 3, i).Build());
    }
    Write(argv[2], d88build::Concat(disks));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "records") == 0) {
    const int records = std::atoi(argv[2]);
    d88build::DiskBuilder disk;
    disk.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
    for (int track = 75; track <= 77; ++track) {
      disk.AddTrack(track, CrowdedTrack(track, records));
    }
    Write(argv[3], disk.Build());
    std::printf("%ld\n", RecordsPassed(records));
    return 0;
  }
  std::fprintf(stderr, "Usage: %s chain64 OUT | records K OUT\n", argv[0]);
  return 1;
}
