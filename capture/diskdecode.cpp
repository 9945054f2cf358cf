#include "capture/diskdecode.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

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

// The records are kept track by track as each track's vote closes, which
// is not the order of the tracks; the image is written in that order.
struct DecodedDisk {
  d88::RecordHeader records[kMaxDiskRecords];
  int32_t dataOffset[kMaxDiskRecords];
  int32_t recordCount = 0;
  uint8_t data[kMaxDiskData];
  int32_t dataUsed = 0;
  int32_t trackFirst[d88::kTrackCount];
  int32_t trackRecords[d88::kTrackCount];
  int64_t trackBytes[d88::kTrackCount];
  int32_t fastestRate = 0;
  int32_t cylinders = 0;
};

// The tracks whose votes stay open while the drive tracks are read in
// order: a 40-cylinder disk read on an 80-track drive reads each track on
// every other drive track, its two heads between.
constexpr int32_t kOpenVotes = 4;
constexpr int32_t kNoTrack = -1;

struct OpenVote {
  int32_t index = kNoTrack;
  int64_t used = 0;  // when it last took a drive track
};

struct Decoder {
  Capture capture;
  CellBuffer cells;
  RevolutionFields fields;
  TrackVote votes[kOpenVotes];
  OpenVote open[kOpenVotes];
  int64_t uses = 0;
  bool closed[d88::kTrackCount];
  // The lengths of the revolutions read, for the drive's speed.
  double revolutionNanoseconds = 0;
  int32_t timedRevolutions = 0;
  int32_t placed[kMaxDriveTracks];
  int32_t rate[kMaxDriveTracks];
  DecodedDisk disk;
  CaptureSummary summary;
};

// The decoder is made where the first capture is decoded, not when the
// program starts: making it writes each of its megabytes, which a run
// over D88 images alone never needs. Its room is fixed storage.
alignas(Decoder) unsigned char g_decoderRoom[sizeof(Decoder)];
Decoder* g_decoder = nullptr;

Decoder& TheDecoder() {
  if (g_decoder == nullptr) {
    g_decoder = new (g_decoderRoom) Decoder;
  }
  return *g_decoder;
}

// Revolution rev of drive track made cells with loop, and its fields, in
// d.fields where it is present.
bool ReadRevolution(Decoder& d, int32_t track, int32_t rev, const ClockLoop& loop, bool& present,
                    Reason& reason) {
  Revolution revolution;
  if (!d.capture.Read(track, rev, loop, d.cells, revolution, reason)) {
    return false;
  }
  present = revolution.present;
  if (present) {
    FindFields(d.cells, d.fields);
    d.rate[track] = revolution.rateKbps;
    if (revolution.nanoseconds > 0) {
      d.revolutionNanoseconds += revolution.nanoseconds;
      ++d.timedRevolutions;
    }
  }
  return true;
}

// The revolutions of drive track from `from` on into vote.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a track, then where in it
bool ReadDriveTrack(Decoder& d, int32_t track, int32_t from, const ClockLoop& loop, TrackVote& vote,
                    Reason& reason) {
  for (int32_t rev = from; rev < d.capture.Revolutions(); ++rev) {
    bool present = false;
    if (!ReadRevolution(d, track, rev, loop, present, reason)) {
      return false;
    }
    if (present) {
      vote.AddRevolution(d.fields);
    }
  }
  return true;
}

// Where a drive track goes: the track index its first revolution that
// reads an ID names most (kNoTrack where none does). That revolution's
// fields are left in d.fields; `empty` counts the revolutions recorded
// before it, which read no ID, and `next` is the one after it.
struct Placement {
  int32_t index = kNoTrack;
  int32_t empty = 0;
  int32_t next = 0;
};

bool PlaceDriveTrack(Decoder& d, int32_t track, Placement& placement, Reason& reason) {
  d.rate[track] = 0;
  placement = Placement();
  for (int32_t rev = 0; rev < d.capture.Revolutions(); ++rev) {
    bool present = false;
    if (!ReadRevolution(d, track, rev, kFastLoop, present, reason)) {
      return false;
    }
    placement.next = rev + 1;
    if (present && d.fields.count > 0) {
      placement.index = NamedIndex(d.fields);
      return true;
    }
    placement.empty += present ? 1 : 0;
  }
  return true;
}

// The vote's records kept as track index of the disk.
bool KeepTrack(Decoder& d, const TrackVote& vote, int32_t index, Reason& reason) {
  DecodedDisk& disk = d.disk;
  disk.trackFirst[index] = disk.recordCount;
  disk.trackRecords[index] = 0;
  int64_t dataBytes = 0;
  for (int32_t i = 0; i < vote.SlotCount(); ++i) {
    if (disk.recordCount == kMaxDiskRecords) {
      SetReason(reason, "it holds more than %d sectors", kMaxDiskRecords);
      return false;
    }
    d88::RecordHeader& header = disk.records[disk.recordCount];
    const uint8_t* data = vote.Record(i, header);
    if (header.dataSize > kMaxDiskData - disk.dataUsed) {
      SetReason(reason, "its sectors hold more than %d bytes", kMaxDiskData);
      return false;
    }
    if (data != nullptr) {
      std::memcpy(disk.data + disk.dataUsed, data, static_cast<size_t>(header.dataSize));
    }
    vote.Reads(i, d.summary.sectors[disk.recordCount]);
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

// The drive tracks placed at track index, in the summary, and their rates.
void NoteDriveTracks(Decoder& d, int32_t index) {
  TrackReads& reads = d.summary.tracks[index];
  reads.driveTrackCount = 0;
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    if (d.placed[track] != index) {
      continue;
    }
    if (reads.driveTrackCount < kMaxReadingDriveTracks) {
      reads.driveTracks[reads.driveTrackCount] = static_cast<int16_t>(track);
    }
    ++reads.driveTrackCount;
    d.disk.fastestRate = d.rate[track] > d.disk.fastestRate ? d.rate[track] : d.disk.fastestRate;
  }
}

// Every drive track placed at track index into vote, with loop.
bool ReadPlacedTracks(Decoder& d, int32_t index, const ClockLoop& loop, TrackVote& vote,
                      Reason& reason) {
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    if (d.placed[track] == index && !ReadDriveTrack(d, track, 0, loop, vote, reason)) {
      return false;
    }
  }
  return true;
}

// Track index, its vote taken over every revolution that read it: flux
// that reads badly is read again through the slow clock loop, which adds
// what reads better; then its sectors are counted and its records kept.
bool FinishTrack(Decoder& d, TrackVote& vote, int32_t index, Reason& reason) {
  NoteDriveTracks(d, index);
  if (d.capture.GetKind() == Kind::kScp && vote.ReadsBadly()) {
    vote.BeginSecondPass();
    if (!ReadPlacedTracks(d, index, kSlowLoop, vote, reason)) {
      return false;
    }
  }
  TrackReads& reads = d.summary.tracks[index];
  vote.CountRescues(reads.rescues);
  vote.CountRescues(d.summary.rescues);
  reads.firstSector = d.disk.recordCount;
  if (!KeepTrack(d, vote, index, reason)) {
    return false;
  }
  reads.sectorCount = d.disk.recordCount - reads.firstSector;
  return true;
}

// The disk and what is said of it, as before any track was read.
void ResetDisk(Decoder& d) {
  DecodedDisk& disk = d.disk;
  disk.recordCount = 0;
  disk.dataUsed = 0;
  disk.fastestRate = 0;
  disk.cylinders = 0;
  d.revolutionNanoseconds = 0;
  d.timedRevolutions = 0;
  for (int32_t index = 0; index < d88::kTrackCount; ++index) {
    disk.trackFirst[index] = 0;
    disk.trackRecords[index] = 0;
    disk.trackBytes[index] = 0;
    d.closed[index] = false;
  }
  for (TrackReads& reads : d.summary.tracks) {
    reads = TrackReads();
  }
  d.summary.rescues = Rescues();
  for (OpenVote& open : d.open) {
    open = OpenVote();
  }
  for (int32_t& index : d.placed) {
    index = kNoTrack;  // a drive track not yet read goes nowhere
  }
}

bool CloseVote(Decoder& d, int32_t k, Reason& reason) {
  const int32_t index = d.open[k].index;
  d.open[k].index = kNoTrack;
  if (index == kNoTrack) {
    return true;
  }
  d.closed[index] = true;
  return FinishTrack(d, d.votes[k], index, reason);
}

// The vote open for track index; where none is, the one least lately
// used is closed and opened again for it.
TrackVote* VoteFor(Decoder& d, int32_t index, Reason& reason) {
  int32_t k = 0;
  for (int32_t i = 0; i < kOpenVotes; ++i) {
    if (d.open[i].index == index) {
      k = i;
      break;
    }
    k = d.open[i].used < d.open[k].used ? i : k;
  }
  if (d.open[k].index != index) {
    if (!CloseVote(d, k, reason)) {
      return nullptr;
    }
    d.votes[k].Clear();
    d.open[k].index = index;
  }
  d.open[k].used = ++d.uses;
  return &d.votes[k];
}

// Every drive track read once, in order, into the vote of the track it
// names, each vote closed once no drive track near names its track. A
// drive track that names a track closed already (drive tracks read out of
// order) leaves `again` set: the disk must be gathered track by track.
bool ReadInOrder(Decoder& d, bool& again, Reason& reason) {
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    Placement placement;
    if (!PlaceDriveTrack(d, track, placement, reason)) {
      return false;
    }
    d.placed[track] = placement.index;
    if (placement.index == kNoTrack) {
      continue;
    }
    if (d.closed[placement.index]) {
      again = true;
      return true;
    }
    TrackVote* vote = VoteFor(d, placement.index, reason);
    if (vote == nullptr) {
      return false;
    }
    vote->SkipRevolutions(placement.empty);
    vote->AddRevolution(d.fields);
    if (!ReadDriveTrack(d, track, placement.next, kFastLoop, *vote, reason)) {
      return false;
    }
  }
  for (int32_t k = 0; k < kOpenVotes; ++k) {
    if (!CloseVote(d, k, reason)) {
      return false;
    }
  }
  return true;
}

// Every drive track placed first, then each track of the disk gathered
// from the drive tracks that read it: for drive tracks read out of order.
bool GatherByTrack(Decoder& d, Reason& reason) {
  for (int32_t track = 0; track < d.capture.DriveTracks(); ++track) {
    Placement placement;
    if (!PlaceDriveTrack(d, track, placement, reason)) {
      return false;
    }
    d.placed[track] = placement.index;
  }
  TrackVote& vote = d.votes[0];
  for (int32_t index = 0; index < d88::kTrackCount; ++index) {
    vote.Clear();
    if (!ReadPlacedTracks(d, index, kFastLoop, vote, reason) ||
        !FinishTrack(d, vote, index, reason)) {
      return false;
    }
  }
  return true;
}

bool GatherTracks(Decoder& d, Reason& reason) {
  ResetDisk(d);
  bool again = false;
  if (!ReadInOrder(d, again, reason)) {
    return false;
  }
  if (!again) {
    return true;
  }
  ResetDisk(d);
  return GatherByTrack(d, reason);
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
  for (int32_t index = 0; index < d88::kTrackCount && written; ++index) {
    const int32_t first = disk.trackFirst[index];
    for (int32_t i = first; i < first + disk.trackRecords[index] && written; ++i) {
      written = writer.WriteRecord(disk.records[i], disk.data + disk.dataOffset[i]);
    }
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

// The drive's turns a minute, by the mean length of the revolutions read.
int32_t Rpm(const Decoder& d) {
  constexpr double kNanosecondsAMinute = 60e9;
  if (d.timedRevolutions == 0 || d.revolutionNanoseconds <= 0) {
    return 0;
  }
  const double mean = d.revolutionNanoseconds / d.timedRevolutions;
  const double rpm = kNanosecondsAMinute / mean;
  return rpm < 1 || rpm > INT32_MAX ? 0 : static_cast<int32_t>(std::lround(rpm));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): from the capture to the image
bool DecodeToD88(std::FILE* in, std::FILE* out, Reason& reason, CaptureSummary* summary) {
  Decoder& d = TheDecoder();
  d.capture = Capture();
  d.summary.Reset();
  if (!d.capture.Open(in, reason) || !GatherTracks(d, reason)) {
    return false;
  }
  if (d.disk.recordCount == 0) {
    SetReason(reason, "no sector of it decodes");
    return false;
  }
  d.summary.kind = d.capture.GetKind();
  d.summary.revolutions = d.capture.Revolutions();
  d.summary.rateKbps = d.disk.fastestRate;
  d.summary.rpm = Rpm(d);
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
