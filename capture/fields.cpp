#include "capture/fields.h"

#include <array>
#include <cstring>

namespace capture {

namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr uint16_t kCrcTopBit = 0x8000;

constexpr uint8_t kIdMark = 0xFE;
constexpr uint8_t kDataMark = 0xFB;
constexpr uint8_t kDeletedMark = 0xF8;
constexpr uint8_t kMfmSync = 0xA1;
constexpr int32_t kMfmSyncs = 3;
constexpr uint32_t kMfmWordMask = 0xFFFF;
constexpr int32_t kCrcTableSize = 256;
constexpr uint32_t kByteMask = 0xFF;
constexpr int32_t kCellsPerFmByte = 32;
constexpr uint8_t kFmMarkClock = 0xC7;
constexpr int32_t kIdBytes = d88::kSectorIdSize;
constexpr int32_t kCrcBytes = 2;
constexpr int32_t kFieldBytes = kIdBytes + kCrcBytes;
// The data mark comes within this many bytes of its ID's end (gap 2 and
// the syncs before the mark), or the ID has no data field.
constexpr int32_t kIdToDataBytes = 64;
constexpr int32_t kPositionScale = 65536;

// An FM byte with its clock as cells of the MFM clock: each FM cell, clock
// then data, takes two.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a byte and its clock, as written
constexpr uint32_t FmCells(uint8_t data, uint8_t clock) {
  uint32_t cells = 0;
  for (int bit = kBitsPerByte - 1; bit >= 0; --bit) {
    cells = cells << 2 | ((clock >> bit) & 1U) << 1;
    cells = cells << 2 | ((data >> bit) & 1U) << 1;
  }
  return cells;
}
constexpr uint32_t kFmIdCells = FmCells(kIdMark, kFmMarkClock);
constexpr uint32_t kFmDataCells = FmCells(kDataMark, kFmMarkClock);
constexpr uint32_t kFmDeletedCells = FmCells(kDeletedMark, kFmMarkClock);

// How a density lays a byte's data bits among the cells.
struct Density {
  bool fm;
  int32_t cellsPerByte;
  int32_t firstDataCell;
  int32_t cellsPerBit;
};
constexpr Density kMfm = {false, kCellsPerMfmByte, 1, 2};
constexpr Density kFm = {true, kCellsPerFmByte, 2, 4};

// The data bits of a byte's MFM cells: every other cell, from the second.
constexpr uint32_t kHalfCells = 8;
constexpr uint32_t kHalfBits = 4;
constexpr std::array<uint8_t, kByteValues> kDataBits = ByteTable([](uint32_t cells) {
  uint32_t bits = 0;
  for (uint32_t bit = 0; bit < kHalfBits; ++bit) {
    bits |= (cells >> (2 * bit) & 1U) << bit;
  }
  return static_cast<uint8_t>(bits);
});

uint8_t ByteAt(const CellBuffer& cells, const Density& density, int32_t start) {
  if (!density.fm) {
    const uint32_t sixteen = cells.SixteenAt(start);
    return static_cast<uint8_t>(kDataBits[sixteen >> kHalfCells] << kHalfBits |
                                kDataBits[sixteen & kByteMask]);
  }
  uint32_t byte = 0;
  for (int32_t bit = 0; bit < kBitsPerByte; ++bit) {
    byte =
        byte << 1 | (cells.At(start + density.firstDataCell + bit * density.cellsPerBit) ? 1U : 0U);
  }
  return static_cast<uint8_t>(byte);
}

// Reads count bytes from cell start into out; false where the cells end.
bool ReadBytes(const CellBuffer& cells, const Density& density, int32_t start, uint8_t* out,
               int32_t count) {
  if (start > cells.Count() || count > (cells.Count() - start) / density.cellsPerByte) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    out[i] = ByteAt(cells, density, start + i * density.cellsPerByte);
  }
  return true;
}

// The CRC a field starts from: its mark, after A1 A1 A1 in MFM.
uint16_t MarkCrc(const Density& density, uint8_t mark) {
  const uint8_t syncs[kMfmSyncs + 1] = {kMfmSync, kMfmSync, kMfmSync, mark};
  return density.fm ? Crc16(&mark, 1, kCrcInit) : Crc16(syncs, kMfmSyncs + 1, kCrcInit);
}

class FieldScan {
 public:
  FieldScan(const CellBuffer& cells, const Density& density, RevolutionFields& fields)
      : cells_(cells), density_(density), fields_(fields) {}

  // A mark found whose first byte after it starts at cell next; returns
  // the cell to go on from.
  int32_t Mark(uint8_t mark, int32_t next) {
    return mark == kIdMark ? IdField(next) : DataField(mark, next);
  }

 private:
  int32_t IdField(int32_t next) {
    uint8_t bytes[kFieldBytes] = {};
    if (!ReadBytes(cells_, density_, next, bytes, kFieldBytes) ||
        Crc16(bytes, kFieldBytes, MarkCrc(density_, kIdMark)) != 0 ||
        fields_.count == kMaxFieldsPerRevolution) {
      pending_ = -1;
      return next;
    }
    FoundSector& sector = fields_.sectors[fields_.count];
    sector = FoundSector();
    std::memcpy(sector.id, bytes, kIdBytes);
    sector.position = static_cast<int32_t>(int64_t{next} * kPositionScale / cells_.Count());
    sector.fm = density_.fm;
    pending_ = fields_.count++;
    idEnd_ = next + kFieldBytes * density_.cellsPerByte;
    return idEnd_;
  }

  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as Mark takes them
  int32_t DataField(uint8_t mark, int32_t next) {
    const int32_t owner = pending_;
    pending_ = -1;
    if (owner < 0 || next - idEnd_ > kIdToDataBytes * density_.cellsPerByte ||
        fields_.sectors[owner].id[3] > kMaxReadSizeCode) {
      return next;
    }
    FoundSector& sector = fields_.sectors[owner];
    const int32_t size = d88::kSizeCodeBase << sector.id[3];
    uint8_t* data = fields_.data + fields_.dataUsed;
    uint8_t crc[kCrcBytes] = {};
    if (size + kCrcBytes > kRevolutionDataBytes - fields_.dataUsed ||
        !ReadBytes(cells_, density_, next, data, size) ||
        !ReadBytes(cells_, density_, next + size * density_.cellsPerByte, crc, kCrcBytes)) {
      return next;
    }
    sector.hasData = true;
    sector.deleted = mark == kDeletedMark;
    sector.dataGood = Crc16(crc, kCrcBytes, Crc16(data, size, MarkCrc(density_, mark))) == 0;
    sector.dataOffset = fields_.dataUsed;
    sector.dataSize = size;
    fields_.dataUsed += size;
    return next + (size + kCrcBytes) * density_.cellsPerByte;
  }

  const CellBuffer& cells_;
  const Density& density_;
  RevolutionFields& fields_;
  int32_t pending_ = -1;
  int32_t idEnd_ = 0;
};

// Where cell i ends three syncs (the last two counted in syncs) and a mark
// follows, the field it opens is read; returns the cell to go on from.
int32_t MfmSync(const CellBuffer& cells, FieldScan& scan, int32_t i, int32_t& syncs,
                int32_t& lastSync) {
  syncs = lastSync == i - kCellsPerMfmByte ? syncs + 1 : 1;
  lastSync = i;
  uint8_t mark = 0;
  if (syncs == kMfmSyncs && ReadBytes(cells, kMfm, i + 1, &mark, 1) &&
      (mark == kIdMark || mark == kDataMark || mark == kDeletedMark)) {
    syncs = 0;
    return scan.Mark(mark, i + 1 + kCellsPerMfmByte);
  }
  return i + 1;
}

// The syncs the buffer noted, or, past its room for them, every cell
// scanned; a sync counts only where all its cells lie past the last field.
void FindMfm(const CellBuffer& cells, RevolutionFields& fields) {
  FieldScan scan(cells, kMfm, fields);
  int32_t syncs = 0;
  int32_t lastSync = -1;
  int32_t from = 0;
  const int32_t firstCellBefore = kCellsPerMfmByte - 1;
  if (cells.SyncsKnown()) {
    for (int32_t k = 0; k < cells.SyncCount(); ++k) {
      const int32_t i = cells.SyncAt(k);
      from = i - firstCellBefore >= from ? MfmSync(cells, scan, i, syncs, lastSync) : from;
    }
    return;
  }
  uint32_t word = 0;
  for (int32_t i = 0; i < cells.Count(); ++i) {
    word = (word << 1 | (cells.At(i) ? 1U : 0U)) & kMfmWordMask;
    if (word == kMfmSyncCells && i - firstCellBefore >= from) {
      from = MfmSync(cells, scan, i, syncs, lastSync);
    }
  }
}

void FindFm(const CellBuffer& cells, RevolutionFields& fields) {
  FieldScan scan(cells, kFm, fields);
  uint32_t word = 0;
  for (int32_t i = 0; i < cells.Count(); ++i) {
    word = word << 1 | (cells.At(i) ? 1U : 0U);
    const uint8_t mark = word == kFmIdCells        ? kIdMark
                         : word == kFmDataCells    ? kDataMark
                         : word == kFmDeletedCells ? kDeletedMark
                                                   : 0;
    if (mark != 0) {
      i = scan.Mark(mark, i + 1) - 1;
      word = 0;
    }
  }
}

}  // namespace

namespace {

constexpr std::array<uint16_t, kCrcTableSize> CrcTable() {
  std::array<uint16_t, kCrcTableSize> table = {};
  for (uint32_t byte = 0; byte < kCrcTableSize; ++byte) {
    uint32_t crc = byte << kBitsPerByte;
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      crc = (crc & kCrcTopBit) != 0 ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    }
    table[byte] = static_cast<uint16_t>(crc);
  }
  return table;
}
constexpr std::array<uint16_t, kCrcTableSize> kCrcTable = CrcTable();

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): bytes and the CRC so far
uint16_t Crc16(const uint8_t* bytes, int32_t count, uint16_t crc) {
  for (int32_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>(crc << kBitsPerByte ^
                                kCrcTable[(crc >> kBitsPerByte ^ bytes[i]) & kByteMask]);
  }
  return crc;
}

void FindFields(const CellBuffer& cells, RevolutionFields& fields) {
  fields.count = 0;
  fields.dataUsed = 0;
  if (cells.Count() == 0) {
    return;
  }
  FindMfm(cells, fields);
  if (fields.count == 0) {
    FindFm(cells, fields);
  }
}

}  // namespace capture
