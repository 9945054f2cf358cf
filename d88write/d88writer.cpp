/*
 * Works out a disk's track offsets from the sizes alone, then sends headers, records and copied
 * pieces through Put, where the first error stops all later output.
 */
#include "d88write/d88writer.h"

#include <cerrno>
#include <cstring>

namespace d88write {

bool D88Writer::BeginDisk(const DiskIdentity& identity,
                          const int64_t (&trackBytes)[d88::kTrackCount]) {
  uint8_t header[d88::kHeaderSize] = {};
  std::memcpy(header + d88::kDiskNameOffset, identity.name, std::strlen(identity.name));
  header[d88::kWriteProtectOffset] = identity.writeProtect;
  header[d88::kMediaTypeOffset] = identity.mediaType;
  int64_t offset = d88::kHeaderSize;
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    // Sizes 100, 0 and 50 give entries kHeaderSize, 0 and kHeaderSize + 100: an absent track keeps
    // the initialiser's zero.
    if (trackBytes[t] > 0) {
      const int32_t entry = d88::kTrackTableOffset + t * d88::kTrackEntrySize;
      d88::WriteLE32(header + entry, static_cast<uint32_t>(offset));
      offset += trackBytes[t];
    }
    // Checked after each track, so the next entry's cast cannot wrap; the header is still
    // unwritten here.
    if (offset > UINT32_MAX) {
      error_ = EFBIG;
      return false;
    }
  }
  d88::WriteLE32(header + d88::kDiskSizeOffset, static_cast<uint32_t>(offset));
  return Put(header, sizeof header);
}

bool D88Writer::WriteRecord(const d88::RecordHeader& header, const uint8_t* data) {
  uint8_t bytes[d88::kSectorHeaderSize] = {};
  d88::EncodeRecordHeader(header, bytes);
  return Put(bytes, sizeof bytes) && Put(data, static_cast<size_t>(header.dataSize));
}

bool D88Writer::CopyDiskBytes(const uint8_t* bytes, size_t count) { return Put(bytes, count); }

bool D88Writer::Put(const uint8_t* bytes, size_t count) {
  if (error_ != 0) {
    return false;
  }
  // Cleared so that a short write that sets no errno becomes EIO, not an earlier call's error.
  errno = 0;
  if (count > 0 && std::fwrite(bytes, 1, count, stream_) != count) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace d88write
