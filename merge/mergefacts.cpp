#include "merge/mergefacts.h"

namespace kalmido::merge {

int32_t MergeFacts::DisksMerged() const {
  int32_t count = 0;
  for (const DiskSummary& disk : disks) {
    count += disk.present ? 1 : 0;
  }
  return count;
}

// A file counts only where the extraction will cut it: on a disk whose
// merged boot sector it recognises.
int32_t MergeFacts::FilesComplete() const {
  int32_t count = 0;
  for (const DiskSummary& disk : disks) {
    for (int32_t f = 0; disk.present && disk.bootRecognised && f < disk.fileCount; ++f) {
      count += disk.files[f].state == FileState::kComplete ? 1 : 0;
    }
  }
  return count;
}

bool MergeFacts::Complete() const { return FilesComplete() == kSetFileCount; }

}  // namespace kalmido::merge
