// Writing a D88 image to a stream as it goes, disk after disk: first a
// disk's header with its track table, then the records of its present
// tracks in table order. Nothing of the image is held: the caller knows
// each track's size in bytes before the header is written, so the offsets
// and the disk size are right the first time and the stream never seeks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "d88/format.h"

namespace d88write {

// What a disk header says besides its layout.
struct DiskIdentity {
  char name[d88::kDiskNameLength + 1] = {};
  uint8_t writeProtect = 0;
  uint8_t mediaType = 0;
};

// The bytes a track of these records takes: a header and the data of each.
constexpr int64_t TrackBytes(int64_t records, int64_t dataBytes) {
  return records * d88::kSectorHeaderSize + dataBytes;
}

class D88Writer {
 public:
  explicit D88Writer(std::FILE* stream) : stream_(stream) {}

  // Writes a disk header whose tracks take trackBytes[t] bytes each (0: the
  // track is absent); false when the disk would pass the 4 GiB a disk
  // size can say, or the stream refused the bytes.
  bool BeginDisk(const DiskIdentity& identity, const int64_t (&trackBytes)[d88::kTrackCount]);
  // Writes a record's header, then its data: header.dataSize bytes.
  bool WriteRecord(const d88::RecordHeader& header, const uint8_t* data);
  // Writes the next piece of a disk as another image stores it, header and
  // records, byte for byte; its pieces in order stand for BeginDisk and
  // WriteRecord. A disk's offsets count from its own header, so it keeps
  // every byte wherever it lies in the chain.
  bool CopyDiskBytes(const uint8_t* bytes, size_t count);

  // The errno of the first write that failed; 0 while none has.
  int Error() const { return error_; }

 private:
  bool Put(const uint8_t* bytes, size_t count);

  std::FILE* stream_;
  int error_ = 0;
};

}  // namespace d88write
