/*
 * Assembles disks whose boot sector tells their place in the set: disk 0 carries a signature,
 * disks 1 to 3 a fixed byte sum. SetDisk joins that sector to the standard tracks and returns the
 * builder unbuilt, so a caller can still add to it.
 */
#include "imagebuilder/kalmidoset.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace d88build {

Bytes SystemBootSector() {
  Bytes boot(kStandardSectorSize, 0);
  boot[0] = 0xC3;
  std::copy(kTestSignature, kTestSignature + 16, boot.begin() + 1);
  return boot;
}

Bytes BootSectorWithSum(uint16_t sum) {
  Bytes boot(kStandardSectorSize, 0);
  const std::string label = "synthetic data disk";
  std::copy(label.begin(), label.end(), boot.begin() + 1);
  // Signed, so that a sum smaller than the label's 1888 shows as negative.
  int remaining = sum;
  for (uint8_t byte : boot) {
    remaining -= byte;
  }
  if (remaining < 0) {
    throw std::invalid_argument("sum below the label's own");
  }
  // Spread what is missing over the last bytes, 255 at most each.
  for (size_t i = boot.size(); remaining > 0 && i-- > label.size() + 1;) {
    // For disk 3 the sum is 8026, so 6138 is missing after the label: the last 24 bytes become 255
    // and the one before them 18.
    const int add = std::min(remaining, 255);
    boot[i] = static_cast<uint8_t>(add);
    remaining -= add;
  }
  return boot;
}

Sector BootRecord(Bytes data) {
  Sector boot;
  boot.r = 1;
  boot.data = std::move(data);
  return boot;
}

uint16_t SetDiskSum(int disk) {
  switch (disk) {
    case 1:
      return kDisk1Sum;
    case 2:
      return kDisk2Sum;
    case 3:
      return kDisk3Sum;
    default:
      throw std::invalid_argument("no data disk");
  }
}

DiskBuilder SetDisk(int disk, int seed) {
  DiskBuilder builder;
  builder.Name("KALMIDO II " + std::to_string(disk));
  const Bytes boot = disk == 0 ? SystemBootSector() : BootSectorWithSum(SetDiskSum(disk));
  builder.AddTrack(0, {BootRecord(boot)});
  for (int track = kFirstDataTrack; track <= kLastDataTrack; ++track) {
    builder.StandardTrack(track, seed);
  }
  return builder;
}

}  // namespace d88build
