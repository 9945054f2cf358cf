// The D88 format: where each field of a disk header and of a sector record
// lies, and the one record header and sector identifier that the reader,
// the writer and their users share.
//
// A D88 file is a chain of floppy-disk images laid end to end. Each disk is:
//
//   disk header (688 bytes, kHeaderSize)
//     0x000  17  disk name, NUL-terminated (only the first 16 bytes are used)
//     0x011   9  reserved
//     0x01A   1  write-protect flag
//     0x01B   1  media type
//     0x01C   4  disk size: bytes from this header to the next disk's header
//     0x020 656  track offset table: 164 (kTrackCount) x 4-byte offsets from
//                the start of this disk's header; 0 marks an absent track
//   sector records of the tracks, each:
//     0x00    1  C, cylinder
//     0x01    1  H, head
//     0x02    1  R, record (the sector number)
//     0x03    1  N, size code: the sector holds 128 << N bytes
//     0x04    2  sector count of the track, repeated in every record
//     0x06    1  density
//     0x07    1  deleted-data mark
//     0x08    1  status
//     0x09    5  reserved
//     0x0E    2  data size: bytes of data that follow this 16-byte header
//
// A track index is cylinder x 2 + head; a sector is found by the identifiers
// C, H, R, N stored in its record, never by deriving them from the index.
// Fields are taken and put byte by byte (byteorder.h), never by laying a
// structure over the bytes.
#pragma once

#include <cstdint>

#include "d88/byteorder.h"

namespace d88 {

constexpr int32_t kTrackCount = 164;
constexpr int32_t kHeaderSize = 688;
constexpr int32_t kSectorHeaderSize = 16;

// Disk header fields.
constexpr int32_t kDiskNameOffset = 0x00;
constexpr int32_t kDiskNameLength = 16;
constexpr int32_t kWriteProtectOffset = 0x1A;
constexpr int32_t kMediaTypeOffset = 0x1B;
constexpr int32_t kDiskSizeOffset = 0x1C;
constexpr int32_t kTrackTableOffset = 0x20;
constexpr int32_t kTrackEntrySize = 4;

// Sector record header fields.
constexpr int32_t kRecordCylinderOffset = 0x00;
constexpr int32_t kRecordHeadOffset = 0x01;
constexpr int32_t kRecordSectorOffset = 0x02;
constexpr int32_t kRecordSizeCodeOffset = 0x03;
constexpr int32_t kRecordSectorCountOffset = 0x04;
constexpr int32_t kRecordDensityOffset = 0x06;
constexpr int32_t kRecordDeletedMarkOffset = 0x07;
constexpr int32_t kRecordStatusOffset = 0x08;
constexpr int32_t kRecordReservedOffset = 0x09;
constexpr int32_t kRecordDataSizeOffset = 0x0E;
constexpr int32_t kRecordReservedSize = kRecordDataSizeOffset - kRecordReservedOffset;

// The density byte of a record.
constexpr uint8_t kDoubleDensity = 0x00;
constexpr uint8_t kSingleDensity = 0x40;

// The sector count and the data size are 16-bit fields.
constexpr int32_t kMaxSectorCount = UINT16_MAX;
constexpr int32_t kMaxRecordData = UINT16_MAX;

// A sector identifier as stored in a record and listed by ReadSectorIds.
constexpr int32_t kSectorIdSize = 4;

// Size codes whose sector size 128 << N is a positive int32.
constexpr int32_t kMaxSizeCode = 23;
constexpr int32_t kSizeCodeBase = 128;

// The four bytes that name a sector on its track: C, H, R, N.
struct SectorId {
  uint8_t c = 0;
  uint8_t h = 0;
  uint8_t r = 0;
  uint8_t n = 0;

  bool operator==(const SectorId& other) const { return Word() == other.Word(); }
  bool operator!=(const SectorId& other) const { return !(*this == other); }

  // The four bytes as a record stores them, read as one little-endian
  // word: one comparison and one hash key for an identifier.
  uint32_t Word() const;
};

// What the imaging drive noted of a sector when the floppy was read: the
// deleted-data mark and the controller's status byte, 0 and 0 for a sector
// read cleanly. Their values are conventions of the imaging tools; the
// reader hands them over as stored.
struct SectorMarks {
  uint8_t deletedData = 0;
  uint8_t status = 0;

  bool Any() const { return deletedData != 0 || status != 0; }
};

// Every field of a sector record's header.
struct RecordHeader {
  SectorId id;
  int32_t sectorCount = 0;  // records of its track
  uint8_t density = kDoubleDensity;
  SectorMarks marks;
  uint8_t reserved[kRecordReservedSize] = {};
  int32_t dataSize = 0;  // bytes of data that follow the header
};

// The identifier at bytes, laid out as in a record.
inline SectorId DecodeSectorId(const uint8_t* bytes) {
  return SectorId{bytes[kRecordCylinderOffset], bytes[kRecordHeadOffset],
                  bytes[kRecordSectorOffset], bytes[kRecordSizeCodeOffset]};
}

inline void EncodeSectorId(const SectorId& id, uint8_t* bytes) {
  bytes[kRecordCylinderOffset] = id.c;
  bytes[kRecordHeadOffset] = id.h;
  bytes[kRecordSectorOffset] = id.r;
  bytes[kRecordSizeCodeOffset] = id.n;
}

inline uint32_t SectorId::Word() const {
  uint8_t bytes[kSectorIdSize];
  EncodeSectorId(*this, bytes);
  return ReadLE32(bytes);
}

// Fills header in place from the kSectorHeaderSize bytes: a walk decodes
// a header a record, and a copy of a header built byte by byte would stall
// on the bytes just stored.
inline void DecodeRecordHeader(const uint8_t* bytes, RecordHeader& header) {
  header.id = DecodeSectorId(bytes);
  header.sectorCount = ReadLE16(bytes + kRecordSectorCountOffset);
  header.density = bytes[kRecordDensityOffset];
  header.marks.deletedData = bytes[kRecordDeletedMarkOffset];
  header.marks.status = bytes[kRecordStatusOffset];
  for (int32_t k = 0; k < kRecordReservedSize; ++k) {
    header.reserved[k] = bytes[kRecordReservedOffset + k];
  }
  header.dataSize = ReadLE16(bytes + kRecordDataSizeOffset);
}

// The header's kSectorHeaderSize bytes; the sector count and the data size
// are taken as 16-bit fields hold them.
inline void EncodeRecordHeader(const RecordHeader& header, uint8_t* bytes) {
  EncodeSectorId(header.id, bytes);
  WriteLE16(bytes + kRecordSectorCountOffset, static_cast<uint16_t>(header.sectorCount));
  bytes[kRecordDensityOffset] = header.density;
  bytes[kRecordDeletedMarkOffset] = header.marks.deletedData;
  bytes[kRecordStatusOffset] = header.marks.status;
  for (int32_t k = 0; k < kRecordReservedSize; ++k) {
    bytes[kRecordReservedOffset + k] = header.reserved[k];
  }
  WriteLE16(bytes + kRecordDataSizeOffset, static_cast<uint16_t>(header.dataSize));
}

}  // namespace d88
