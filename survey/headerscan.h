// Looking past a broken disk header: the chain of an image follows each
// disk's size, so one header that makes no sense loses every disk after
// it. The checker looks on, byte by byte, for the next header that does,
// to say where those disks lie; the extraction never reaches them.
#pragma once

#include <cstdint>

#include "console/globals.h"
#include "d88/d88image.h"

namespace kalmido {

// No floppy of the D88 media types holds more in one disk: 164 tracks of
// at most 16 KiB of records each, after the header. A larger disk size is
// a broken field, never a disk that the file's end cut short.
constexpr int64_t kLargestTrackBytes = int64_t{16} * 1024;
constexpr int64_t kLargestDiskSize =
    d88::kHeaderSize + int64_t{d88::kTrackCount} * kLargestTrackBytes;

// Whether a disk size field could be a floppy's: it holds the header and
// no more than kLargestDiskSize.
constexpr bool DiskSizeMakesSense(uint32_t size) {
  return size >= static_cast<uint32_t>(d88::kHeaderSize) && size <= kLargestDiskSize;
}

// What a scan may spend before it gives up, in steps: a header whose
// disk size could be a floppy's costs one, the walk of its first track a
// step a record. Random data offer such a size about once in 1,700 bytes;
// a file made of headers that look right costs a bounded time.
struct ScanBudget {
  int64_t steps = 0;
  int32_t stoppedAt = -1;  // where the scan gave up, once the steps are spent

  static constexpr int64_t kBase = 4 * int64_t{d88::kMaxWalkRecords};
  static constexpr int64_t kBytesPerStep = 256;
  // The budget of a scan over a file of fileSize bytes.
  static ScanBudget For(int64_t fileSize) { return ScanBudget{kBase + fileSize / kBytesPerStep}; }
};

// The offset of the first header at or after `from` that makes sense as a
// disk's: a disk size that holds the header and no more than a floppy, a
// track table whose present tracks lie inside the disk in rising order,
// and a first track that lists a record. -1 when the file holds none, a
// read failed (the image keeps the failure) or the budget ran out (it
// says where). The file is read in pieces through buffer; the selected
// disk changes.
int32_t FindDiskHeader(d88::D88Image& image, TransferBuffer& buffer, int32_t from,
                       ScanBudget& budget);

}  // namespace kalmido
