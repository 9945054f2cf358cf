#include "d88write/d88writer.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace d88write {

namespace {

void PutLE16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value & UINT8_MAX);
  bytes[1] = static_cast<uint8_t>(value >> CHAR_BIT);
}

void PutLE32(uint8_t* bytes, uint32_t value) {
  PutLE16(bytes, static_cast<uint16_t>(value & UINT16_MAX));
  PutLE16(bytes + sizeof(uint16_t), static_cast<uint16_t>(value >> (sizeof(uint16_t) * CHAR_BIT)));
}

}  // namespace

bool D88Writer::BeginDisk(const DiskIdentity& identity,
                          const int64_t (&trackBytes)[d88::kTrackCount]) {
  uint8_t header[d88::kHeaderSize] = {};
  std::memcpy(header + d88::kDiskNameOffset, identity.name, std::strlen(identity.name));
  header[kWriteProtectOffset] = identity.writeProtect;
  header[d88::kMediaTypeOffset] = identity.mediaType;
  int64_t offset = d88::kHeaderSize;
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    if (trackBytes[t] > 0) {
      const int32_t entry = d88::kTrackTableOffset + t * d88::kTrackEntrySize;
      PutLE32(header + entry, static_cast<uint32_t>(offset));
      offset += trackBytes[t];
    }
    if (offset > UINT32_MAX) {
      error_ = EFBIG;
      return false;
    }
  }
  PutLE32(header + d88::kDiskSizeOffset, static_cast<uint32_t>(offset));
  return Put(header, sizeof header);
}

bool D88Writer::WriteRecord(const RecordHeader& header, const uint8_t* data) {
  uint8_t bytes[d88::kSectorHeaderSize] = {};
  std::memcpy(bytes + d88::kRecordCylinderOffset, header.id, d88::kSectorIdSize);
  PutLE16(bytes + d88::kRecordSectorCountOffset, static_cast<uint16_t>(header.sectorCount));
  bytes[kRecordDensityOffset] = header.density;
  std::memcpy(bytes + kRecordReservedOffset, header.reserved, sizeof header.reserved);
  bytes[d88::kRecordDeletedMarkOffset] = header.marks.deletedData;
  bytes[d88::kRecordStatusOffset] = header.marks.status;
  PutLE16(bytes + d88::kRecordDataSizeOffset, static_cast<uint16_t>(header.dataSize));
  return Put(bytes, sizeof bytes) && Put(data, static_cast<size_t>(header.dataSize));
}

bool D88Writer::Put(const uint8_t* bytes, size_t count) {
  if (error_ != 0) {
    return false;
  }
  errno = 0;
  if (count > 0 && std::fwrite(bytes, 1, count, stream_) != count) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace d88write
