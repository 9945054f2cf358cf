/*
 * Fills a DiskFacts from one disk: the boot sector is loaded and judged, then the catalogue of the
 * recognised disk drives trial reads of its files. Both use the same transfer buffer, so the boot
 * facts have to be taken before the first file is read. Of a file's content only the byte count is
 * kept.
 */
#include "tool/infofacts.h"

#include <cstring>

#include "tool/diskpreparation.h"
#include "tool/recognition.h"

namespace kalmido {

namespace {

BootState ClassifyBoot(const TransferBuffer& buffer, int32_t bootBytes) {
  if (bootBytes == 0) {
    return BootState::kMissing;
  }
  // A shorter read can leave older bytes in the buffer, so the signature is consulted only for a
  // full sector.
  if (bootBytes < kBootSectorSize) {
    return BootState::kShort;
  }
  // kSum says only that the signature is absent, not that the sum matched.
  return HasSystemSignature(buffer) ? BootState::kSignature : BootState::kSum;
}

// The address of the first sector that a run which delivered `count` bytes
// could not read.
d88::SectorAddress FailedSector(const CutEntry& entry, int32_t count) {
  // Zero bytes give the run's first sector; two sectors' worth steps twice, to the third.
  d88::SectorAddress at = RunStart(entry);
  for (int32_t done = 0; done < count; done += kSetSectorSize) {
    at = d88::NextSectorAddress(at, kFirstSector, kLastSector);
  }
  return at;
}

void GatherFile(d88::D88Image& image, TransferBuffer& buffer, const char* name,
                const CutEntry& entry, FileFacts& file) {
  std::strncpy(file.name, name, sizeof file.name - 1);
  const d88::SectorAddress start = RunStart(entry);
  file.expectedBytes = entry.length;
  file.foundBytes =
      image.ReadSectors(start.track, start.c, start.h, start.r, kSetSizeCode, buffer, entry.length);
  file.firstUnreadable = FailedSector(entry, file.foundBytes);
}

}  // namespace

FileState FileFacts::State() const {
  // Tested first, so a zero-length entry counts as complete.
  if (foundBytes == expectedBytes) {
    return FileState::kComplete;
  }
  return foundBytes == 0 ? FileState::kMissing : FileState::kPartial;
}

int32_t CountPresentTracks(d88::D88Image& image) {
  uint8_t firstId[d88::kSectorIdSize];
  int32_t present = 0;
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (image.ReadSectorIds(track, firstId, d88::kSectorIdSize) > 0) {
      ++present;
    }
  }
  return present;
}

void GatherDisk(d88::D88Image& image, TransferBuffer& buffer, int32_t index, DiskFacts& facts) {
  // The reset also zeroes the name arrays, so copies bounded one byte short stay terminated.
  facts = DiskFacts{};
  // Cleared before the first read, so that readFailed concerns this disk alone.
  image.ClearReadError();
  facts.index = index;
  facts.bootBytes = PrepareDisk(image, index, buffer);
  facts.offset = image.GetDiskOffset();
  facts.size = image.GetDiskSize();
  facts.mediaType = image.GetMediaType();
  std::strncpy(facts.name, image.GetDiskName(), sizeof facts.name - 1);
  facts.boot = ClassifyBoot(buffer, facts.bootBytes);
  facts.bootSum = SectorSum(buffer);
  facts.recognisedAs = RecogniseDisk(buffer, facts.bootBytes, kAutomatic);
  facts.presentTracks = CountPresentTracks(image);
  ForEachCataloguedFile(facts.recognisedAs, [&](const char* name, const CutEntry& entry) {
    if (facts.fileCount < kMaxFilesPerDisk) {
      GatherFile(image, buffer, name, entry, facts.files[facts.fileCount++]);
    }
  });
  facts.readFailed = image.HasReadError();
  facts.readError = image.GetReadError();
}

}  // namespace kalmido
