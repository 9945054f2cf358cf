// A capture decoded into one D88 disk: every drive track read, each
// placed at the track its IDs name (two drive tracks naming one track,
// as a 40-cylinder disk read on an 80-track drive gives, are revolutions
// of the same track), and the disk written through the D88 writer.
#pragma once

#include <cstdio>

#include "capture/containers.h"
#include "capture/trackvote.h"

namespace capture {

// A disk's records as decoded: every slot of every track.
constexpr int32_t kMaxDiskRecords = d88::kTrackCount * kMaxSlots;
// The drive tracks kept of those that read one track of the disk.
constexpr int32_t kMaxReadingDriveTracks = 4;

// How one track of the disk was read.
struct TrackReads {
  // The drive tracks (cylinder x 2 + head) that read it, the first
  // kMaxReadingDriveTracks of them; driveTrackCount says how many did.
  int32_t driveTrackCount = 0;
  int16_t driveTracks[kMaxReadingDriveTracks] = {};
  // Its sectors by the revolution that first read them with a good CRC.
  Rescues rescues;
  // Its sectors in CaptureSummary::sectors, in the order the image holds
  // its records.
  int32_t firstSector = 0;
  int32_t sectorCount = 0;
};

// What a decoded capture was, for the report of it.
struct CaptureSummary {
  Kind kind = Kind::kNone;  // kNone: the input was no capture
  int32_t revolutions = 0;  // of each drive track, as the capture holds them
  int32_t rateKbps = 0;     // the fastest data rate its tracks were read at
  int32_t rpm = 0;          // the drive's turns a minute, from its revolutions; 0: unknown
  int32_t cylinders = 0;    // of the disk decoded
  int32_t driveTracks = 0;  // the drive's tracks it holds
  // Two drive tracks read each track of the disk: a 40-cylinder disk read
  // on an 80-track drive.
  bool doubleStepped = false;
  // Its sectors by the revolution that first read them with a good CRC.
  Rescues rescues;
  // Each track of the disk by its index, and each sector of the image as
  // its records follow one another (sectorCount of them).
  TrackReads tracks[d88::kTrackCount];
  int32_t sectorCount = 0;
  SectorReads sectors[kMaxDiskRecords];

  // No capture; the tables are left as they are, sectorCount bounding
  // them, so a summary is forgotten without touching them.
  void Reset();
  // The reads of the first sector of track index with identifier id;
  // null where the track holds none.
  const SectorReads* FindSector(int32_t index, const uint8_t* id) const;
};

// Decodes the capture in into a D88 image on out, and says what it was in
// summary where one is asked for; false with the reason when the capture
// cannot be read or the image not written.
bool DecodeToD88(std::FILE* in, std::FILE* out, Reason& reason, CaptureSummary* summary);

}  // namespace capture
