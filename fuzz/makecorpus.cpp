// Writes the seed corpus of the fuzz targets from the project's own image
// builder: a one-track disk, the full set, two chained disks, a disk with
// odd sector counts and data sizes, and a disk whose size is 0.
// Usage: makecorpus reader|tool|info DIRECTORY
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "imagebuilder/captureencoder.h"
#include "imagebuilder/kalmidoset.h"

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;

Bytes OneTrackDisk() { return DiskBuilder().Name("one track").StandardTrack(4, 1).Build(); }

Bytes FullSet() {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    disks.push_back(d88build::SetDisk(disk, disk).Build());
  }
  return d88build::Concat(disks);
}

Bytes OddSectorCounts() {
  std::vector<d88build::Sector> sectors = d88build::StandardSectors(76, 3);
  sectors[0].sectorCount = 1;
  sectors[2].sectorCount = 65535;
  sectors[4].sectorCount = 0;
  sectors[5].dataSize = 0;
  sectors[6].data.resize(100);
  DiskBuilder disk;
  disk.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
  return disk.AddTrack(76, sectors).StandardTrack(77, 3).Build();
}

Bytes DiskSizeZero() {
  Bytes disk = d88build::SetDisk(0, 5).Build();
  d88build::PutLE32(disk, d88::kDiskSizeOffset, 0);
  return disk;
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A disk of one track and the set's disk 1, as the container's seeds:
// SCP with two revolutions, jitter and a slow drive; HFE as v1 and v3.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as the command line gives them
void WriteCaptures(const std::string& kind, const std::string& folder) {
  d88build::CaptureOptions options;
  options.revolutions = 2;
  options.jitter = 0.1;
  options.slowness = 0.02;
  const std::vector<std::pair<std::string, Bytes>> disks = {
      {"one-track", OneTrackDisk()}, {"set-disk-1", d88build::SetDisk(1, 1).Build()}};
  for (const auto& [name, image] : disks) {
    std::string path = folder;
    path += "/";
    path += name;
    Write(path, kind == "hfe" ? d88build::EncodeHfe(image, options)
                              : d88build::EncodeScp(image, options));
    if (kind == "hfe") {
      Write(path + "-v3", d88build::EncodeHfeV3(image, options));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "hfe") == 0 || std::strcmp(argv[1], "scp") == 0)) {
    WriteCaptures(argv[1], argv[2]);
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "reader") != 0 && std::strcmp(argv[1], "tool") != 0 &&
                    std::strcmp(argv[1], "info") != 0)) {
    std::fprintf(stderr, "Usage: %s reader|tool|info|hfe|scp DIRECTORY\n",
                 argc > 0 ? argv[0] : "makecorpus");
    return 1;
  }
  const bool forTool = std::strcmp(argv[1], "tool") == 0;
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"one-track", OneTrackDisk()},
      {"full-set", FullSet()},
      {"two-disks", d88build::Concat({OneTrackDisk(), d88build::SetDisk(2, 2).Build()})},
      {"odd-sector-counts", OddSectorCounts()},
      {"disk-size-zero", DiskSizeZero()},
  };
  for (const auto& [name, image] : seeds) {
    if (!forTool) {
      Write(std::string(argv[2]) + "/" + name, image);
      continue;
    }
    // The tool target's first byte picks automatic recognition or a disk.
    for (uint8_t mode : {uint8_t{0}, uint8_t{2}}) {
      Bytes input = {mode};
      input.insert(input.end(), image.begin(), image.end());
      Write(std::string(argv[2]) + "/" + name + "-mode" + std::to_string(mode), input);
    }
  }
  return 0;
}
