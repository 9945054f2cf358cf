/*
 * Turns one merged disk, already weighed sector by sector, into report facts and into bytes of the
 * merged image. SummariseDisk fills a DiskSummary from the weighed tracks: tier counts, tracks to
 * read again, and the source of each file's sectors. WriteDisk then fetches each winning copy from
 * its dump again and writes it, while WriteConvertedDisk copies a source's disk through unweighed.
 * JudgeWrittenDisk works on the image once written and completes the same DiskSummary, so it needs
 * the file list that SummariseDisk left there.
 */
#include "merge/mergedisk.h"

#include <algorithm>
#include <cstring>

#include "set/diskpreparation.h"
#include "set/fileread.h"
#include "set/recognition.h"

namespace kalmido::merge {

namespace {

// Adds to the counters without clearing them, so the summary must arrive with its counts at zero
// and its first contests at track -1.
void CountTiers(const MergedDisk& merged, DiskSummary& summary) {
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    const MergedTrack& track = merged.tracks[t];
    bool reread = false;
    bool twinSides = false;
    summary.leftOut += track.leftOut;
    for (int32_t i = 0; i < track.count; ++i) {
      const MergedSector& sector = track.sectors[i];
      ++summary.sectors;
      // A contested sector of the clean tier is left out of clean: three clean sectors, one of
      // them contested, give clean 2 and contested 1.
      summary.clean += sector.tier == Tier::kClean && !sector.contested ? 1 : 0;
      summary.voted += sector.tier == Tier::kVoted ? 1 : 0;
      summary.unresolved += sector.tier == Tier::kUnresolved ? 1 : 0;
      summary.contested += sector.contested ? 1 : 0;
      summary.undecided += sector.undecided ? 1 : 0;
      summary.twinsDecided += sector.twinsDecided ? 1 : 0;
      // Contested winners count here too, so a dump can have its bit set though none of its
      // sectors were added to clean.
      if (sector.tier == Tier::kClean) {
        summary.cleanDumps |= DumpBit(merged.sources.sources[sector.winner].dump);
      }
      if (sector.contested && summary.firstContest.track < 0) {
        summary.firstContest = Contest{t, sector};
      }
      if (sector.twinsDecided && summary.firstTwinsDecided.track < 0) {
        summary.firstTwinsDecided = Contest{t, sector};
      }
      reread = reread || sector.WantsReread();
      twinSides = twinSides || sector.twinSides;
    }
    if (reread) {
      // At most one entry is added per track, so a count that starts at zero cannot outgrow the
      // array. The files mask stays 0 until SettleRereads fills it.
      summary.rereads[summary.rereadCount++] = Reread{t, 0, twinSides};
    }
  }
}

// The source with the most clean copies, ties to the earlier.
int32_t BestSource(const MergedDisk& merged) {
  int32_t best = 0;
  for (int32_t s = 1; s < merged.sources.count; ++s) {
    // The strict comparison keeps the earlier source on a tie: clean counts of 5, 9 and 9 choose
    // source 1.
    best = merged.cleanCopies[s] > merged.cleanCopies[best] ? s : best;
  }
  return best;
}

// The dump that gave each sector of the file's run in the merged disk.
MergedFile PlaceFile(const MergedDisk& merged, const char* name, const CutEntry& entry) {
  MergedFile file;
  std::memcpy(file.name, name, sizeof file.name);
  file.entry = entry;
  ForEachRunSector(entry, [&](int32_t k, const d88::SectorAddress& at) {
    // The size code is part of the match, so a sector with the same C, H and R but another size
    // counts as absent.
    const SectorId id{static_cast<uint8_t>(at.c), static_cast<uint8_t>(at.h),
                      static_cast<uint8_t>(at.r), static_cast<uint8_t>(kSetSizeCode)};
    const MergedSector* sector = merged.tracks[at.track].Find(id);
    // An absent sector keeps dump mask 0, while its tier stays at the zero value, which is kClean.
    // The tier therefore means something only where the dump mask is not 0.
    if (k < kLongestRunSectors && sector != nullptr) {
      file.sectorDumps[k] = DumpBit(merged.sources.sources[sector->winner].dump);
      file.sectorTiers[k] = sector->tier;
      file.sectorContested[k] = sector->contested;
      file.sectorUndecided[k] = sector->undecided;
    }
  });
  return file;
}

// Which files each track to read again would settle: those with a sector
// there that wants reading again.
void SettleRereads(const MergedDisk& merged, DiskSummary& summary) {
  for (int32_t f = 0; f < summary.fileCount; ++f) {
    ForEachRunSector(summary.files[f].entry, [&](int32_t, const d88::SectorAddress& at) {
      const SectorId id{static_cast<uint8_t>(at.c), static_cast<uint8_t>(at.h),
                        static_cast<uint8_t>(at.r), static_cast<uint8_t>(kSetSizeCode)};
      const MergedSector* sector = merged.tracks[at.track].Find(id);
      // A sector the merged track lacks counts as wanted, but it marks the file only if the track
      // is already listed for another sector.
      const bool wanted = sector == nullptr || sector->WantsReread();
      for (int32_t i = 0; wanted && i < summary.rereadCount; ++i) {
        summary.rereads[i].files |= summary.rereads[i].track == at.track ? FileBit(f) : 0;
      }
    });
  }
}

// The file as the set's read of a catalogued file found it in the merged
// image, in the words of kalmido-info, and the dumps of the sectors read.
void JudgeFile(const FileRead& read, MergedFile& file) {
  file.bytes = read.run.bytes;
  bool marked = false;
  for (int32_t k = 0; k < read.sectorCount; ++k) {
    marked = marked || read.sectors[k].marks.Any();
  }
  // Only whole sectors within the bytes found add their dump; sectors of the run past that point
  // gave nothing to the cut.
  for (int32_t k = 0; k < file.bytes / kSetSectorSize && k < kLongestRunSectors; ++k) {
    file.dumps |= file.sectorDumps[k];
  }
  file.state = StateOfCut(file.bytes, file.entry.length, marked);
  bool undecided = false;
  for (int32_t k = 0; k < read.sectorCount && k < kLongestRunSectors; ++k) {
    undecided = undecided || file.sectorUndecided[k];
  }
  // Every byte is there, but which bytes some sector holds nothing chose.
  if (undecided && (file.state == FileState::kComplete || file.state == FileState::kDoubtful)) {
    // Only these two states are replaced, so a file that is missing or cut short keeps the state
    // that says so.
    file.state = FileState::kUndecided;
  }
}

}  // namespace

// Expects a fresh summary: the file count is reset here, but the tier counts and the reread count
// are not.
void SummariseDisk(const MergedDisk& merged, int32_t disk, DiskSummary& summary) {
  summary.present = true;
  summary.sources = merged.sources;
  summary.headerSource = BestSource(merged);
  CountTiers(merged, summary);
  const SectorId bootId{kBootCylinder, kBootHead, kBootRecord, kBootSizeCode};
  const MergedSector* boot = merged.tracks[kBootTrack].Find(bootId);
  // A boot sector that is absent altogether leaves this false; only one that is present and
  // unresolved sets it.
  summary.bootUnresolved = boot != nullptr && boot->tier == Tier::kUnresolved;
  summary.fileCount = 0;
  ForEachCataloguedFile(disk, [&](const char* name, const CutEntry& entry) {
    summary.files[summary.fileCount++] = PlaceFile(merged, name, entry);
  });
  // Runs last because it joins the reread list from CountTiers with the files placed just above.
  SettleRereads(merged, summary);
}

void CountDumpCopies(const MergedDisk& merged, MergeFacts& facts) {
  for (int32_t s = 0; s < merged.sources.count; ++s) {
    // Two sources from the same dump add to the same entry, so its counts are sums over its
    // copies.
    DumpFacts& dump = facts.dumps[merged.sources.sources[s].dump];
    dump.marked += merged.markedCopies[s];
    dump.missing += merged.missingCopies[s];
  }
}

void JudgeWrittenDisk(d88::D88Image& image, int32_t position, TransferBuffer& buffer, int32_t disk,
                      DiskSummary& summary) {
  const int32_t bootBytes = PrepareDisk(image, position, buffer);
  // Recognition has to come before the file reads, which reuse the buffer holding the boot bytes.
  summary.bootRecognised = RecogniseDisk({buffer, bootBytes}, kAutomatic) == disk;
  // The extraction passes over a disk it does not recognise: no file of
  // it reaches the folder, whatever its sectors hold.
  for (int32_t f = 0; summary.bootRecognised && f < summary.fileCount; ++f) {
    MergedFile& file = summary.files[f];
    JudgeFile(ReadCataloguedFile(image, file.entry, buffer, kBufferSize, SectorLookups::kEach),
              file);
  }
}

namespace {

bool WriteTrack(d88write::D88Writer& writer, Dumps& dumps, const MergedDisk& merged, int32_t t,
                uint8_t* bytes) {
  const MergedTrack& track = merged.tracks[t];
  for (int32_t i = 0; i < track.count; ++i) {
    const MergedSector& sector = track.sectors[i];
    const Copy copy =
        ReadCopyToWrite(dumps, merged.sources.sources[sector.winner], t, sector.id, bytes);
    // The winner was chosen earlier and its bytes are read again now, so a copy that is gone or
    // has changed size stops the write.
    if (!copy.present || copy.size != sector.size) {
      return false;
    }
    // The record keeps the winning copy's header, its density and reserved
    // bytes among it, but the count of its track's records, which the
    // merged track's own is.
    d88::RecordHeader header = copy.stored;
    header.id = sector.id;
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
  // The size of every track is worked out first because BeginDisk takes them all before any record
  // is written.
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
    // A failure here comes after the disk was begun, so false can leave part of it already
    // written.
    if (!WriteTrack(writer, dumps, merged, t, bytes)) {
      return false;
    }
  }
  return true;
}

bool WriteConvertedDisk(d88write::D88Writer& writer, Dumps& dumps, const Source& source,
                        TransferBuffer& buffer) {
  const FileSpan span = SourceDiskSpan(dumps, source);
  // A disk copied short would claim bytes that the next disk's header holds.
  if (span.size == 0 || span.size != dumps.images[source.dump]->GetDiskSize()) {
    return false;
  }
  // Copies in pieces of at most kBufferSize: a span of two and a half buffers takes two full
  // pieces and a half one. A short read fails the copy.
  for (int32_t done = 0; done < span.size;) {
    const int32_t piece = std::min(span.size - done, kBufferSize);
    if (ReadSourceBytes(dumps, source, span.offset + done, buffer, piece) != piece ||
        !writer.CopyDiskBytes(buffer, static_cast<size_t>(piece))) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace kalmido::merge
