/*
 * Reads through each disk of an open image and reports whether a result or a write went past its
 * limit. Every read gets a buffer freshly filled with guard bytes, and Check then looks at the
 * returned count and the guards. Totals add up over all disks, while withinBounds can only turn
 * false, so one bad read marks the whole sweep.
 */
#include "tests/support/readersweep.h"

#include <cstring>

namespace d88test {

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int32_t kGuardSize = 64;
constexpr int32_t kAreaSize = 16384;

// A buffer with guard bytes after the part handed to the reader.
struct GuardedBuffer {
  uint8_t bytes[kAreaSize + kGuardSize];

  uint8_t* Prepare(int32_t size) {
    std::memset(bytes, kGuard, sizeof bytes);
    // A negative size allows no bytes at all, so the guards then start at byte 0; for 256 they are
    // bytes 256 to 319.
    guardStart = size < 0 ? 0 : size;
    return bytes;
  }
  bool Intact() const {
    for (int32_t i = guardStart; i < guardStart + kGuardSize; ++i) {
      if (bytes[i] != kGuard) {
        return false;
      }
    }
    return true;
  }
  int32_t guardStart = 0;
};

struct RunRequest {
  int32_t track, c, h, r, n, length;
};

// Addresses that cover the boot sector, the catalogued area, the last
// track index, odd size codes and lengths that are no multiple of a chunk.
constexpr RunRequest kRuns[] = {
    {0, 0, 0, 1, 1, 256},       {76, 38, 0, 1, 1, 4096},    {75, 37, 1, 11, 1, 2816},
    {73, 36, 1, 5, 1, 7424},    {163, 81, 1, 16, 1, 1024},  {0, 0, 0, 1, 0, 300},
    {0, 0, 0, 1, 2, 5000},      {0, 0, 0, 1, 3, kAreaSize}, {0, 0, 0, 17, 1, 768},
    {1, 0, 1, 1, 6, kAreaSize}, {0, 0, 0, 1, 24, 256},      {0, 0, 0, 1, 1, 0},
};

constexpr int32_t kListCapacities[] = {3, 6, 64, kAreaSize};

void Check(Sweep& sweep, const GuardedBuffer& buffer, int32_t result, int32_t limit) {
  if (result < 0 || result > (limit < 0 ? 0 : limit) || !buffer.Intact()) {
    sweep.withinBounds = false;
  }
}

void SweepDisk(d88::D88Image& image, Sweep& sweep, GuardedBuffer& buffer) {
  for (const RunRequest& run : kRuns) {
    const int32_t got = image.ReadSectors(run.track, run.c, run.h, run.r, run.n,
                                          buffer.Prepare(run.length), run.length);
    Check(sweep, buffer, got, run.length);
    sweep.sectorBytes += got;
  }
  const int32_t boot = image.ReadSector(0, 0, 0, 1, 1, buffer.Prepare(256), 256);
  Check(sweep, buffer, boot, 256);
  sweep.sectorBytes += boot;
  // Takes in one index beyond each end of the track table.
  for (int32_t track = -1; track <= d88::kTrackCount; ++track) {
    for (int32_t capacity : kListCapacities) {
      const int32_t got = image.ReadSectorIds(track, buffer.Prepare(capacity), capacity);
      Check(sweep, buffer, got, capacity);
      sweep.idBytes += got;
    }
  }
}

}  // namespace

Sweep SweepImage(d88::D88Image& image) {
  // Static keeps over 16 KiB off the stack, but calls share it, so two sweeps must not run at
  // once.
  static GuardedBuffer buffer;
  Sweep sweep;
  sweep.disks = image.GetDiskCount();
  for (int32_t disk = -1; disk <= sweep.disks; ++disk) {
    if (!image.SelectDisk(disk)) {
      continue;
    }
    if (std::strlen(image.GetDiskName()) > 16 || image.GetMediaType() > 255) {
      sweep.withinBounds = false;
    }
    image.SetSectorRange(1, 16);
    SweepDisk(image, sweep, buffer);
    // The second pass uses the widest range a one-byte R allows, so runs leave their tracks at
    // other points.
    image.SetSectorRange(0, 255);
    SweepDisk(image, sweep, buffer);
  }
  return sweep;
}

}  // namespace d88test
