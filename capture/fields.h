// The IBM fields of one revolution's cells, MFM (A1 A1 A1 syncs with a
// missing clock, 0x4489) or FM (marks with clock C7): each ID field
// (FE: C H R N) whose CRC holds, and the data field (FB, or F8 deleted)
// that follows it with its CRC checked, in the order found after the
// index.
#pragma once

#include <cstdint>

#include "capture/cells.h"
#include "d88/d88image.h"

namespace capture {

// More sectors than any track format puts in a revolution.
constexpr int32_t kMaxFieldsPerRevolution = 128;
// The data of a revolution's sectors: no more than its cells can carry.
constexpr int32_t kCellsPerMfmByte = 16;
constexpr int32_t kRevolutionDataBytes = kMaxCells / kCellsPerMfmByte;
// Size codes read: 128 to 1024 bytes.
constexpr int32_t kMaxReadSizeCode = 3;

struct FoundSector {
  uint8_t id[d88::kSectorIdSize] = {};
  int32_t position = 0;  // where its ID lies in the revolution, of 65,536
  bool fm = false;
  bool hasData = false;
  bool deleted = false;
  bool dataGood = false;
  int32_t dataOffset = 0;  // in RevolutionFields::data
  int32_t dataSize = 0;
};

struct RevolutionFields {
  FoundSector sectors[kMaxFieldsPerRevolution];
  int32_t count = 0;
  // Written before it is read, as far as dataUsed: no initializer, so
  // that making the fields writes none of its room.
  uint8_t data[kRevolutionDataBytes];
  int32_t dataUsed = 0;
};

// The fields of cells, MFM first and, where it finds no ID, FM.
void FindFields(const CellBuffer& cells, RevolutionFields& fields);

// CRC-16-CCITT: polynomial 0x1021, from 0xFFFF.
constexpr uint16_t kCrcInit = 0xFFFF;
uint16_t Crc16(const uint8_t* bytes, int32_t count, uint16_t crc);

}  // namespace capture
