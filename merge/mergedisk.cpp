#include "merge/mergedisk.h"

#include <cstring>

#include "set/recognition.h"

namespace kalmido::merge {

namespace {

const MergedSector* FindMerged(const MergedTrack& track, const SectorId& id) {
  for (int32_t i = 0; i < track.count; ++i) {
    if (track.sectors[i].id == id) {
      return &track.sectors[i];
    }
  }
  return nullptr;
}

void CountTiers(const MergedDisk& merged, DiskSummary& summary) {
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    const MergedTrack& track = merged.tracks[t];
    bool reread = false;
    summary.leftOut += track.leftOut;
    for (int32_t i = 0; i < track.count; ++i) {
      const MergedSector& sector = track.sectors[i];
      ++summary.sectors;
      summary.clean += sector.tier == Tier::kClean ? 1 : 0;
      summary.voted += sector.tier == Tier::kVoted ? 1 : 0;
      summary.unresolved += sector.tier == Tier::kUnresolved ? 1 : 0;
      summary.contested += sector.contested ? 1 : 0;
      if (sector.tier == Tier::kClean) {
        summary.cleanDumps |= DumpBit(merged.sources.sources[sector.winner].dump);
      }
      if (sector.contested && summary.firstContest.track < 0) {
        summary.firstContest = Contest{t, sector};
      }
      reread = reread || sector.WantsReread();
    }
    if (reread) {
      summary.rereads[summary.rereadCount++] = Reread{t};
    }
  }
}

// The source with the most clean copies, ties to the earlier.
int32_t BestSource(const MergedDisk& merged) {
  int32_t best = 0;
  for (int32_t s = 1; s < merged.sources.count; ++s) {
    best = merged.cleanCopies[s] > merged.cleanCopies[best] ? s : best;
  }
  return best;
}

// The file as a cut of the merged image reads it: its run stops at the
// first sector missing or short.
MergedFile JudgeFile(const MergedDisk& merged, const char* name, const CutEntry& entry) {
  MergedFile file;
  std::memcpy(file.name, name, sizeof file.name);
  file.entry = entry;
  bool stopped = false;
  bool marked = false;
  ForEachRunSector(entry, [&](int32_t, const d88::SectorAddress& at) {
    const SectorId id{static_cast<uint8_t>(at.c), static_cast<uint8_t>(at.h),
                      static_cast<uint8_t>(at.r), static_cast<uint8_t>(kSetSizeCode)};
    const MergedSector* sector = FindMerged(merged.tracks[at.track], id);
    stopped = stopped || sector == nullptr || sector->size < kSetSectorSize;
    if (stopped) {
      return;
    }
    file.bytes += kSetSectorSize;
    marked = marked || sector->marks.Any();
    file.dumps |= DumpBit(merged.sources.sources[sector->winner].dump);
  });
  if (file.bytes == entry.length) {
    file.state = marked ? FileState::kDoubtful : FileState::kComplete;
  } else {
    file.state = file.bytes > 0 ? FileState::kPartial : FileState::kMissing;
  }
  return file;
}

void JudgeBoot(Dumps& dumps, const MergedDisk& merged, int32_t disk, uint8_t* bytes,
               DiskSummary& summary) {
  const SectorId bootId{kBootCylinder, kBootHead, kBootRecord, kBootSizeCode};
  const MergedSector* boot = FindMerged(merged.tracks[kBootTrack], bootId);
  if (boot == nullptr) {
    return;
  }
  summary.bootUnresolved = boot->tier == Tier::kUnresolved;
  const Copy copy =
      ReadCopy(dumps, merged.sources.sources[boot->winner], kBootTrack, bootId, bytes);
  summary.bootRecognised = RecogniseDisk({bytes, copy.size}, kAutomatic) == disk;
}

}  // namespace

void SummariseDisk(Dumps& dumps, const MergedDisk& merged, int32_t disk, uint8_t* bytes,
                   DiskSummary& summary) {
  summary.present = true;
  summary.sources = merged.sources;
  summary.headerSource = BestSource(merged);
  CountTiers(merged, summary);
  JudgeBoot(dumps, merged, disk, bytes, summary);
  summary.fileCount = 0;
  ForEachCataloguedFile(disk, [&](const char* name, const CutEntry& entry) {
    MergedFile& file = summary.files[summary.fileCount++];
    file = JudgeFile(merged, name, entry);
    // The extraction passes over a disk it does not recognise: no file
    // of it reaches the folder, whatever its sectors hold.
    if (!summary.bootRecognised) {
      file.state = FileState::kMissing;
      file.bytes = 0;
      file.dumps = 0;
    }
  });
}

namespace {

bool WriteTrack(d88write::D88Writer& writer, Dumps& dumps, const MergedDisk& merged, int32_t t,
                uint8_t* bytes) {
  const MergedTrack& track = merged.tracks[t];
  for (int32_t i = 0; i < track.count; ++i) {
    const MergedSector& sector = track.sectors[i];
    const Copy copy = ReadCopy(dumps, merged.sources.sources[sector.winner], t, sector.id, bytes);
    if (copy.size != sector.size) {
      return false;
    }
    d88write::RecordHeader header;
    std::memcpy(header.id, &sector.id, sizeof header.id);
    header.sectorCount = track.count;
    header.marks = sector.marks;
    header.dataSize = sector.size;
    if (!writer.WriteRecord(header, bytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteDisk(d88write::D88Writer& writer, Dumps& dumps, const MergedDisk& merged,
               int32_t headerSource, uint8_t* bytes) {
  int64_t trackBytes[d88::kTrackCount] = {};
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    const MergedTrack& track = merged.tracks[t];
    int64_t data = 0;
    for (int32_t i = 0; i < track.count; ++i) {
      data += track.sectors[i].size;
    }
    trackBytes[t] = track.count > 0 ? d88write::TrackBytes(track.count, data) : 0;
  }
  if (!writer.BeginDisk(ReadIdentity(dumps, merged.sources.sources[headerSource]), trackBytes)) {
    return false;
  }
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    if (!WriteTrack(writer, dumps, merged, t, bytes)) {
      return false;
    }
  }
  return true;
}

}  // namespace kalmido::merge
