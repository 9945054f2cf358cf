#include "capture/diskdecode.h"

#include <cstring>

#include "capture/trackvote.h"
#include "d88write/d88writer.h"

namespace capture {

namespace {

// A disk's records as decoded, before the writer is told their sizes.
constexpr int32_t kMaxDiskData = int32_t{4} << 20;
// More cylinders than a 2D disk has: the disk is a 2DD one.
constexpr int32_t kMost2DCylinders = 42;
constexpr uint8_t kMedia2D = 0x00;
constexpr uint8_t kMedia2DD = 0x10;
constexpr uint8_t kMedia2HD = 0x20;

struct DecodedDisk {
  d88::RecordHeader records[kMaxDiskRecords];
  int32_t dataOffset[kMaxDiskRecords];
  int32_t recordCount = 0;
  uint8_t data[kMaxDiskData];
  int32_t dataUsed = 0;
  int32_t trackRecords[d88::kTrackCount];
  int64_t trackBytes[d88::kTrackCount];
  int32_t fastestRate = 0;
  int32_t cylinders = 0;
};

struct Decoder {
  Capture capture;
  CellBuffer cells;
  RevolutionFields fields;
  TrackVote vote;
  int32_t placed[kMaxDriveTracks];
  int32_t rate[kMaxDriveTracks];
  DecodedDisk disk;
  CaptureSummary summary;
};

Decoder g_decoder;

// Every revolution of drive track into the vote, its flux made cells with
// loop.
bool ReadDriveTrack(Decoder& d, int32_t track, const ClockLoop& loop, Reason& reason) {
  d.rate[track] = 0;
  for (int32_t rev = 0; rev < d.capture.Revolutions(); ++rev) {
    Revolution revolution;
    if (!d.capture.Read(track, rev, loop, d.cells, revolution, reason)) {
      return false;
    }
    if (revolution.present) {
      FindFields(d.cells, d.fields);
      d.vote.AddRevolution(d.fields);
      d.rate[track] = revolution.rateKbps;
    }
  }
  return true;
}

bool PlaceDriveTracks(Decoder& d, Reason& reason) {
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    d.vote.Clear();
    if (!ReadDriveTrack(d, track, kFastLoop, reason)) {
      return false;
    }
    d.placed[track] = d.vote.NamedIndex();
  }
  return true;
}

// The vote's records kept as track index of the disk.
bool KeepTrack(Decoder& d, int32_t index, Reason& reason) {
  DecodedDisk& disk = d.disk;
  disk.trackRecords[index] = 0;
  disk.trackBytes[index] = 0;
  int64_t dataBytes = 0;
  for (int32_t i = 0; i < d.vote.SlotCount(); ++i) {
    if (disk.recordCount == kMaxDiskRecords) {
      SetReason(reason, "it holds more than %d sectors", kMaxDiskRecords);
      return false;
    }
    d88::RecordHeader& header = disk.records[disk.recordCount];
    const uint8_t* data = d.vote.Record(i, header);
    if (header.dataSize > kMaxDiskData - disk.dataUsed) {
      SetReason(reason, "its sectors hold more than %d bytes", kMaxDiskData);
      return false;
    }
    if (data != nullptr) {
      std::memcpy(disk.data + disk.dataUsed, data, static_cast<size_t>(header.dataSize));
    }
    d.vote.Reads(i, d.summary.sectors[disk.recordCount]);
    disk.dataOffset[disk.recordCount++] = disk.dataUsed;
    disk.dataUsed += header.dataSize;
    dataBytes += header.dataSize;
    ++disk.trackRecords[index];
    const int32_t cylinder = header.id.c + 1;
    disk.cylinders = cylinder > disk.cylinders ? cylinder : disk.cylinders;
  }
  disk.trackBytes[index] = d88write::TrackBytes(disk.trackRecords[index], dataBytes);
  return true;
}

// Every drive track placed at track index into the vote, with loop.
bool ReadPlacedTracks(Decoder& d, int32_t index, const ClockLoop& loop, Reason& reason) {
  TrackReads& reads = d.summary.tracks[index];
  reads.driveTrackCount = 0;
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    if (d.placed[track] == index && reads.driveTrackCount < kMaxReadingDriveTracks) {
      reads.driveTracks[reads.driveTrackCount] = static_cast<int16_t>(track);
    }
    reads.driveTrackCount += d.placed[track] == index ? 1 : 0;
    if (d.placed[track] == index && !ReadDriveTrack(d, track, loop, reason)) {
      return false;
    }
    if (d.placed[track] == index && d.rate[track] > d.disk.fastestRate) {
      d.disk.fastestRate = d.rate[track];
    }
  }
  return true;
}

// Track index voted over its revolutions; flux that reads badly is read
// again through the slow clock loop, which keeps what reads better.
bool VoteTrack(Decoder& d, int32_t index, Reason& reason) {
  d.vote.Clear();
  if (!ReadPlacedTracks(d, index, kFastLoop, reason)) {
    return false;
  }
  if (d.capture.GetKind() != Kind::kScp || !d.vote.ReadsBadly()) {
    return true;
  }
  d.vote.BeginSecondPass();
  return ReadPlacedTracks(d, index, kSlowLoop, reason);
}

bool GatherTracks(Decoder& d, Reason& reason) {
  d.disk.recordCount = 0;
  d.disk.dataUsed = 0;
  d.disk.fastestRate = 0;
  d.disk.cylinders = 0;
  for (int32_t index = 0; index < d88::kTrackCount; ++index) {
    if (!VoteTrack(d, index, reason)) {
      return false;
    }
    TrackReads& reads = d.summary.tracks[index];
    reads.rescues = Rescues();
    d.vote.CountRescues(reads.rescues);
    d.vote.CountRescues(d.summary.rescues);
    reads.firstSector = d.disk.recordCount;
    if (!KeepTrack(d, index, reason)) {
      return false;
    }
    reads.sectorCount = d.disk.recordCount - reads.firstSector;
  }
  return true;
}

// Each track of the disk read by two drive tracks or more, most of them.
bool DoubleStepped(const Decoder& d) {
  int32_t named[d88::kTrackCount] = {};
  int32_t tracks = 0;
  int32_t twice = 0;
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    const int32_t index = d.placed[track];
    if (index >= 0 && index < d88::kTrackCount) {
      tracks += named[index] == 0 ? 1 : 0;
      twice += ++named[index] == 2 ? 1 : 0;
    }
  }
  return tracks > 0 && twice * 2 > tracks;
}

uint8_t MediaOf(const DecodedDisk& disk) {
  if (disk.fastestRate >= kRate500) {
    return kMedia2HD;
  }
  return disk.cylinders > kMost2DCylinders ? kMedia2DD : kMedia2D;
}

bool WriteDisk(const DecodedDisk& disk, std::FILE* out, Reason& reason) {
  d88write::D88Writer writer(out);
  d88write::DiskIdentity identity;
  identity.mediaType = MediaOf(disk);
  bool written = writer.BeginDisk(identity, disk.trackBytes);
  for (int32_t i = 0; i < disk.recordCount && written; ++i) {
    written = writer.WriteRecord(disk.records[i], disk.data + disk.dataOffset[i]);
  }
  if (!written || std::fflush(out) != 0) {
    SetReason(reason, "its D88 image cannot be written: %s", std::strerror(writer.Error()));
    return false;
  }
  return true;
}

}  // namespace

void CaptureSummary::Reset() {
  kind = Kind::kNone;
  revolutions = 0;
  rateKbps = 0;
  cylinders = 0;
  driveTracks = 0;
  doubleStepped = false;
  rescues = Rescues();
  for (TrackReads& track : tracks) {
    track = TrackReads();
  }
  sectorCount = 0;
}

const SectorReads* CaptureSummary::FindSector(int32_t index, const uint8_t* id) const {
  if (index < 0 || index >= d88::kTrackCount) {
    return nullptr;
  }
  const TrackReads& track = tracks[index];
  for (int32_t i = track.firstSector; i < track.firstSector + track.sectorCount; ++i) {
    if (i < sectorCount && std::memcmp(sectors[i].id, id, d88::kSectorIdSize) == 0) {
      return &sectors[i];
    }
  }
  return nullptr;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): from the capture to the image
bool DecodeToD88(std::FILE* in, std::FILE* out, Reason& reason, CaptureSummary* summary) {
  Decoder& d = g_decoder;
  d.capture = Capture();
  d.summary.Reset();
  if (!d.capture.Open(in, reason) || !PlaceDriveTracks(d, reason) || !GatherTracks(d, reason)) {
    return false;
  }
  if (d.disk.recordCount == 0) {
    SetReason(reason, "no sector of it decodes");
    return false;
  }
  d.summary.kind = d.capture.GetKind();
  d.summary.revolutions = d.capture.Revolutions();
  d.summary.rateKbps = d.disk.fastestRate;
  d.summary.cylinders = d.disk.cylinders;
  d.summary.driveTracks = d.capture.DriveTracks();
  d.summary.doubleStepped = DoubleStepped(d);
  d.summary.sectorCount = d.disk.recordCount;
  if (summary != nullptr) {
    *summary = d.summary;
  }
  return WriteDisk(d.disk, out, reason);
}

}  // namespace capture
