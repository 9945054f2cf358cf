#include "merge/mergefacts.h"

namespace kalmido::merge {

int32_t CountDumps(uint32_t dumps) {
  int32_t count = 0;
  for (int32_t d = 0; d < kMaxDumps; ++d) {
    count += (dumps & DumpBit(d)) != 0 ? 1 : 0;
  }
  return count;
}

const MergedSector* MergedTrack::Find(const SectorId& id) const {
  for (int32_t i = 0; i < count; ++i) {
    if (sectors[i].id == id) {
      return &sectors[i];
    }
  }
  return nullptr;
}

uint32_t DiskSources::Dumps() const {
  uint32_t dumps = 0;
  // Two copies from one dump set the same bit: sources from dumps 0, 0 and 2 give 1 | 1 | 4 = 5,
  // which CountDumps counts as two.
  for (int32_t s = 0; s < count; ++s) {
    dumps |= DumpBit(sources[s].dump);
  }
  return dumps;
}

int32_t MergeFacts::DisksMerged() const {
  int32_t count = 0;
  for (const DiskSummary& disk : disks) {
    count += disk.present ? 1 : 0;
  }
  return count;
}

int32_t MergeFacts::DisksConverted() const {
  int32_t count = 0;
  ForEachConverted(*this, [&count](int32_t, int32_t) { ++count; });
  return count;
}

int32_t MergeFacts::ConvertedUnclean() const {
  int32_t count = 0;
  ForEachConverted(*this, [&](int32_t d, int32_t p) {
    count += dumps[d].disks[p].sectors - dumps[d].disks[p].clean;
  });
  return count;
}

// A file counts only where the extraction will cut it: on a disk whose
// merged boot sector it recognises.
int32_t MergeFacts::FilesIn(FileState state) const {
  int32_t count = 0;
  for (const DiskSummary& disk : disks) {
    for (int32_t f = 0; disk.present && disk.bootRecognised && f < disk.fileCount; ++f) {
      count += disk.files[f].state == state ? 1 : 0;
    }
  }
  return count;
}

int32_t MergeFacts::FilesComplete() const { return FilesIn(FileState::kComplete); }

bool MergeFacts::Complete() const { return FilesComplete() == kSetFileCount; }

VerdictState MergeFacts::State() const {
  const int32_t undecided = FilesIn(FileState::kUndecided);
  const int32_t doubtful = FilesIn(FileState::kDoubtful);
  if (FilesComplete() == kSetFileCount) {
    return VerdictState::kComplete;
  }
  if (FilesComplete() + undecided + doubtful < kSetFileCount) {
    return VerdictState::kIncomplete;
  }
  return undecided > 0 ? VerdictState::kUndecided : VerdictState::kDoubtful;
}

// A conversion alone, no disk of the set among the dumps, is judged by
// its sectors only: the set was not asked for.
bool MergeFacts::Succeeded() const {
  const bool conversionAlone = DisksMerged() == 0 && DisksConverted() > 0;
  return (conversionAlone || Complete()) && ConvertedUnclean() == 0;
}

}  // namespace kalmido::merge
