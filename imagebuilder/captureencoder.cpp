/*
 * Turns the tracks of a D88 image into floppy cells and packs those cells as an HFE or SCP file.
 * Both formats rest on EncodeTrack, which has TrackRecords parse the sector records, lays gaps, ID
 * fields and data fields through a CellWriter, and returns one byte per cell. EncodeHfeOf takes
 * revolution 0 of each side, packs eight cells to a byte and interleaves the two sides. EncodeScp
 * encodes every revolution anew and has Flux turn the distances between set cells into tick
 * counts. No state outlives a call; the jitter generator is seeded from the options.
 */
#include "imagebuilder/captureencoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace d88build {

namespace {

constexpr size_t kTrackTableOffset = 0x20;
constexpr int kTrackCount = d88::kTrackCount;
constexpr uint8_t kFmDensity = 0x40;
constexpr uint8_t kDeleted = 0x10;
constexpr uint8_t kNoDataField = 0xF0;

// One sector as the image holds it. The id bytes are C, H, R and N in the order of the ID field on
// the track, so they are written out unchanged.
struct Record {
  uint8_t id[4];
  uint8_t density;
  uint8_t deleted;
  uint8_t status;
  Bytes data;
};

// The offset counts from the start of the image, so with chained disks only the first is read. The
// first record's sector count governs the whole track: if it says 0 the track comes out empty, and
// if it says 65535 the walk ends where no full 16-byte header is left.
std::vector<Record> TrackRecords(const Bytes& image, int index) {
  std::vector<Record> records;
  const uint32_t offset = GetLE32(image, kTrackTableOffset + 4 * static_cast<size_t>(index));
  if (offset == 0 || offset >= image.size()) {
    return records;
  }
  size_t at = offset;
  const int count = image[at + 4] | (image[at + 5] << 8);
  for (int i = 0; i < count && at + 16 <= image.size(); ++i) {
    Record record{};
    std::memcpy(record.id, &image[at], 4);
    record.density = image[at + 6];
    record.deleted = image[at + 7];
    record.status = image[at + 8];
    const size_t size = static_cast<size_t>(image[at + 14] | image[at + 15] << 8);
    record.data.assign(image.begin() + static_cast<long>(at + 16),
                       image.begin() + static_cast<long>(at + 16 + size));
    records.push_back(record);
    at += 16 + size;
  }
  return records;
}

// Cells written byte by byte, MFM or FM, with the missing clocks of marks.
class CellWriter {
 public:
  explicit CellWriter(bool fm) : fm_(fm) {}

  void Raw(uint16_t pattern) {
    for (int bit = 15; bit >= 0; --bit) {
      Cell((pattern >> bit) & 1);
    }
  }
  // One byte becomes 16 cells in MFM and 32 in FM, a clock cell before each data bit. A zero bit
  // in fmClock drops that clock; 0xFF keeps all eight, as ordinary FM bytes need.
  void Byte(uint8_t value, uint8_t fmClock = 0xFF) {
    for (int bit = 7; bit >= 0; --bit) {
      const int d = (value >> bit) & 1;
      if (fm_) {
        Cell((fmClock >> bit) & 1);
        Cell(d);
      } else {
        // The MFM clock is set only between two zero bits, so prev_ must hold the last data bit
        // written, also across bytes. This keeps two set cells from ever adjoining.
        Cell(!prev_ && !d ? 1 : 0);
        Cell(d);
      }
      prev_ = d;
    }
  }
  void Repeat(uint8_t value, int count) {
    for (int i = 0; i < count; ++i) {
      Byte(value);
    }
  }
  // An MFM sync byte (A1 or C2) three times, or an FM mark.
  void Syncs(uint16_t pattern, uint8_t lastBit) {
    for (int i = 0; i < 3; ++i) {
      Raw(pattern);
    }
    // Raw bypasses prev_, so the last data bit of the sync byte is given here: 1 for A1, 0 for C2.
    // Otherwise the first clock of the next byte could be wrong.
    prev_ = lastBit;
  }
  Cells Take() { return std::move(cells_); }
  size_t Size() const { return cells_.size(); }

 private:
  // An FM cell takes two cells of the MFM clock: the track's cells share
  // one rate whatever the density.
  void Cell(int value) {
    cells_.push_back(static_cast<uint8_t>(value));
    if (fm_) {
      cells_.push_back(0);
    }
  }
  bool fm_;
  int prev_ = 0;
  Cells cells_;
};

constexpr uint16_t kMfmA1 = 0x4489;
constexpr uint16_t kMfmC2 = 0x5224;
constexpr uint8_t kMarkClock = 0xC7;
constexpr uint8_t kIndexClock = 0xD7;

// Matches by D88 track index and R alone, so records that repeat an R on one track are spoiled
// together. A revolution not listed still carries the good data.
bool Spoiled(const CaptureOptions& options, int index, int r, int revolution) {
  for (const SpoiledSector& s : options.spoiled) {
    if (s.track == index && s.r == r &&
        std::find(s.revolutions.begin(), s.revolutions.end(), revolution) != s.revolutions.end()) {
      return true;
    }
  }
  return false;
}

// The mark's bytes as the CRC sees them: A1 A1 A1 before an MFM mark.
uint16_t FieldCrc(bool fm, uint8_t mark, const uint8_t* bytes, size_t count) {
  // The CRC covers the sync bytes in MFM but starts at the mark itself in FM. Data bits alone
  // count; the missing clocks do not enter it.
  Bytes field;
  if (!fm) {
    field = {0xA1, 0xA1, 0xA1};
  }
  field.push_back(mark);
  field.insert(field.end(), bytes, bytes + count);
  return Crc16(field.data(), field.size());
}

void Field(CellWriter& w, bool fm, uint8_t mark, const Bytes& body, bool spoil) {
  if (fm) {
    w.Repeat(0x00, 6);
    w.Byte(mark, kMarkClock);
  } else {
    w.Repeat(0x00, 12);
    w.Syncs(kMfmA1, 1);
    w.Byte(mark);
  }
  // The CRC is taken from the intact body, while a spoiled field has its first byte flipped with
  // 0x5A as it is written, so the two disagree on reading. An empty body has no byte to flip.
  const uint16_t crc = FieldCrc(fm, mark, body.data(), body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    w.Byte(spoil && i == 0 ? static_cast<uint8_t>(body[i] ^ 0x5A) : body[i]);
  }
  w.Byte(static_cast<uint8_t>(crc >> 8));
  w.Byte(static_cast<uint8_t>(crc));
}

// The rate is doubled because MFM spends two cells on a data bit: 250 kbps at 300 rpm gives 250 *
// 2000 * 60 / 300 = 100000 cells. The division rounds down, as with 500 kbps at 360 rpm: 166666.
size_t CellsPerRevolution(const CaptureOptions& options) {
  return static_cast<size_t>(options.dataRateKbps) * 2000 * 60 / static_cast<size_t>(options.rpm);
}

}  // namespace

// Works from the most significant bit down. Passing an earlier result as crc continues a sum over
// split data.
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc) {
  for (size_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

Cells EncodeTrack(const Bytes& image, int index, const CaptureOptions& options, int revolution) {
  const std::vector<Record> records = TrackRecords(image, index);
  if (records.empty()) {
    return {};
  }
  // The first record decides the density of the whole track; the density of later records is not
  // looked at.
  const bool fm = records.front().density == kFmDensity;
  const uint8_t gap = fm ? 0xFF : 0x4E;
  CellWriter w(fm);
  if (fm) {
    w.Repeat(gap, 40);
    w.Repeat(0x00, 6);
    w.Byte(0xFC, kIndexClock);
    w.Repeat(gap, 26);
  } else {
    w.Repeat(gap, 80);
    w.Repeat(0x00, 12);
    w.Syncs(kMfmC2, 0);
    w.Byte(0xFC);
    w.Repeat(gap, 50);
  }
  const size_t total = CellsPerRevolution(options);
  const size_t cellsPerByte = fm ? 32 : 16;
  size_t used = w.Size();
  for (const Record& record : records) {
    // Bytes around the data, in track order: sync, ID field with mark and CRC, gap, sync, then
    // data mark and CRC. These figures must follow what Field and the loop below write. A record
    // without a data field is counted as if it had one, which only leaves more room for the
    // closing gap.
    used += (fm ? 6 + 7 + 11 + 6 + 3 : 12 + 10 + 22 + 12 + 6) * cellsPerByte +
            record.data.size() * cellsPerByte;
  }
  const size_t spare = total > used ? (total - used) / cellsPerByte : 0;
  // Half of the spare room is shared among the gaps after the sectors, up to the usual length.
  // With 16 MFM sectors of 256 bytes in 100000 cells, 5234 of 6250 bytes are used; 1016 / 16 / 2
  // gives gaps of 31 bytes.
  const int gap3 = static_cast<int>(std::min<size_t>(fm ? 27 : 54, spare / records.size() / 2));
  for (const Record& record : records) {
    Field(w, fm, 0xFE, Bytes(record.id, record.id + 4), false);
    w.Repeat(gap, fm ? 11 : 22);
    if (record.status != kNoDataField) {
      const bool spoil = Spoiled(options, index, record.id[2], revolution);
      Field(w, fm, record.deleted == kDeleted ? 0xF8 : 0xFB, record.data, spoil);
    }
    w.Repeat(gap, std::max(gap3, 1));
  }
  // Fills up with whole bytes only, so 166666 cells end at 166656. A track whose records need more
  // than a revolution is not cut: it gets one-byte gaps and comes out longer than total.
  while (w.Size() + cellsPerByte <= total) {
    w.Byte(gap);
  }
  return w.Take();
}

namespace {

// Counts up to the last track present, gaps included: track 76 as the last gives 76 / 2 + 1 = 39.
// An image without tracks still gives one cylinder, since -1 / 2 is 0.
int CylindersOf(const Bytes& image) {
  int last = -1;
  for (int t = 0; t < kTrackCount; ++t) {
    if (GetLE32(image, kTrackTableOffset + 4 * static_cast<size_t>(t)) != 0) {
      last = t;
    }
  }
  return last / 2 + 1;
}

// The D88 track that drive cylinder c, head h reads.
int ReadIndex(int driveCylinder, int head, const CaptureOptions& options) {
  const int cylinder = options.doubleStep ? driveCylinder / 2 : driveCylinder;
  return cylinder * 2 + head;
}

// The first cell goes to bit 0, so cells 1, 0, 0, 1 become 0x09. Unused high bits of the last byte
// stay 0.
Bytes PackLsbFirst(const Cells& cells) {
  Bytes bytes((cells.size() + 7) / 8, 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] != 0) {
      bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (1 << (i % 8)));
    }
  }
  return bytes;
}

void PutBE16(Bytes& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

}  // namespace

namespace {

// Opcode operands are numbers read most significant bit first, while the file holds the first cell
// in bit 0. Hence 3 is stored as 0xC0 and 72 as 0x12.
uint8_t Reversed(uint8_t byte) {
  uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    reversed = static_cast<uint8_t>(reversed << 1 | ((byte >> bit) & 1));
  }
  return reversed;
}

// HFE v3's opcodes as the file holds them: their first cells first.
constexpr uint8_t kNop = 0x0F;         // 0xF0 read most significant first
constexpr uint8_t kSetIndex = 0x8F;    // 0xF1
constexpr uint8_t kSetBitRate = 0x4F;  // 0xF2
constexpr uint8_t kSkipBits = 0xCF;    // 0xF3
constexpr uint8_t kRandom = 0x2F;      // 0xF4
constexpr int kFirstPartCells = 3;     // the last byte split 5 + 3

// One side of a v3 track: its rate, then its cells from 3/8 of the way
// round, the index set where the revolution started, the cells before it
// after, its last byte written in two parts past skipped cells; a weak
// byte where options.weakByte says.
Bytes HfeV3Side(const Cells& cells, const CaptureOptions& options) {
  Bytes bytes = PackLsbFirst(cells);
  if (bytes.empty()) {
    return bytes;
  }
  // Applied before the track is turned, so weakByte counts from the start of the revolution, not
  // from the start of the stored side.
  if (options.weakByte >= 0 && static_cast<size_t>(options.weakByte) < bytes.size()) {
    bytes[static_cast<size_t>(options.weakByte)] = kRandom;
  }
  // For 12500 bytes the side starts at byte 4687. The set-index opcode then marks where byte 0
  // follows, and the ten extra bytes make the side 12509 long.
  const size_t split = bytes.size() * 3 / 8;
  const uint8_t last = bytes.back();
  Bytes side = {kSetBitRate, Reversed(static_cast<uint8_t>(18000 / options.dataRateKbps)), kNop};
  side.insert(side.end(), bytes.begin() + static_cast<long>(split), bytes.end() - 1);
  // The last byte: five cells past three skipped, then three past five.
  side.insert(side.end(),
              {kSkipBits, Reversed(kFirstPartCells), static_cast<uint8_t>(last << kFirstPartCells),
               kSkipBits, Reversed(8 - kFirstPartCells),
               static_cast<uint8_t>(last & (0xFF << (8 - kFirstPartCells)))});
  side.push_back(kSetIndex);
  side.insert(side.end(), bytes.begin(), bytes.begin() + static_cast<long>(split));
  return side;
}

// The file grows cylinder by cylinder in 512-byte blocks: header, track list, then the tracks. It
// stays a multiple of 512 throughout, which lets file.size() / 512 name the next free block.
Bytes EncodeHfeOf(const Bytes& image, const CaptureOptions& options, bool v3) {
  const int driveCylinders = CylindersOf(image) * (options.doubleStep ? 2 : 1);
  Bytes file(1024, 0xFF);
  std::memcpy(file.data(), v3 ? "HXCHFEV3" : "HXCPICFE", 8);
  file[8] = 0;
  file[9] = static_cast<uint8_t>(driveCylinders);
  file[10] = 2;
  file[11] = 0;  // ISO IBM MFM
  PutLE16(file, 12, static_cast<uint16_t>(options.dataRateKbps));
  PutLE16(file, 14, static_cast<uint16_t>(options.rpm));
  file[16] = 0x07;
  file[17] = 0x01;
  PutLE16(file, 18, 1);  // the track list in block 1
  file[20] = 0xFF;
  file[21] = options.doubleStep ? 0x00 : 0xFF;
  const size_t listBlocks = (static_cast<size_t>(driveCylinders) * 4 + 511) / 512;
  file.resize(512 * (1 + listBlocks), 0xFF);
  const auto sideOf = [&](int c, int head) {
    // One revolution is stored, so only sectors spoiled in revolution 0 come out spoiled.
    const Cells cells = EncodeTrack(image, ReadIndex(c, head, options), options, 0);
    return v3 ? HfeV3Side(cells, options) : PackLsbFirst(cells);
  };
  // Fills the shorter side up to the longer one: NOPs add no cells in v3, while zeros in v1 are
  // cells without flux.
  const uint8_t padding = v3 ? kNop : 0;
  for (int c = 0; c < driveCylinders; ++c) {
    const Bytes side0 = sideOf(c, 0);
    const Bytes side1 = sideOf(c, 1);
    const size_t sideBytes = std::max(side0.size(), side1.size());
    const size_t block = file.size() / 512;
    // Each block carries 256 bytes of side 0, then 256 of side 1. Sides of 12500 bytes take 49
    // blocks, and the list gives their length as 25000, both sides together.
    const size_t blocks = (sideBytes + 255) / 256;
    PutLE16(file, 512 + 4 * static_cast<size_t>(c), static_cast<uint16_t>(block));
    PutLE16(file, 512 + 4 * static_cast<size_t>(c) + 2, static_cast<uint16_t>(2 * sideBytes));
    file.resize(file.size() + 512 * blocks, 0);
    for (size_t k = 0; k < sideBytes; ++k) {
      // Byte 300 of side 0 lies in the track's second block at 44, and the same byte of side 1
      // lies 256 further on.
      const size_t at = block * 512 + (k / 256) * 512 + k % 256;
      file[at] = k < side0.size() ? side0[k] : padding;
      file[at + 256] = k < side1.size() ? side1[k] : padding;
    }
  }
  return file;
}

}  // namespace

Bytes EncodeHfe(const Bytes& image, const CaptureOptions& options) {
  return EncodeHfeOf(image, options, false);
}

Bytes EncodeHfeV3(const Bytes& image, const CaptureOptions& options) {
  return EncodeHfeOf(image, options, true);
}

namespace {

constexpr double kTickNs = 25.0;

// One revolution's flux: 16-bit big-endian intervals in 25 ns ticks, a
// 0x0000 adding 65536 to the next; the index time in ticks.
Bytes Flux(const Cells& cells, double cellNs, double jitter, std::mt19937& random,
           uint32_t& indexTicks, uint32_t& count) {
  std::uniform_real_distribution<double> shift(-jitter, jitter);
  Bytes flux;
  double last = 0;
  count = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] == 0) {
      continue;
    }
    // An edge falls at the end of its cell. With 2000 ns cells and no jitter, edges in cells 1 and
    // 3 lie at 4000 and 8000 ns, 160 ticks apart.
    const double at = (static_cast<double>(i) + 1 + shift(random)) * cellNs;
    uint32_t ticks = static_cast<uint32_t>(std::lround((at - last) / kTickNs));
    // last advances by the rounded ticks, not to the exact time, so rounding errors do not add up
    // along the track.
    last += ticks * kTickNs;
    // An interval of 70000 ticks is written as 0 and then 4464, and both words enter count.
    while (ticks >= 65536) {
      PutBE16(flux, 0);
      ticks -= 65536;
      ++count;
    }
    // A remainder of 0 would read as one more overflow, so at least 1 is written.
    PutBE16(flux, std::max<uint32_t>(ticks, 1));
    ++count;
  }
  // Covers all cells, including those after the last edge: 100000 cells of 2000 ns make 8000000
  // ticks, or 200 ms. An absent track gives 0.
  indexTicks =
      static_cast<uint32_t>(std::lround(static_cast<double>(cells.size()) * cellNs / kTickNs));
  return flux;
}

}  // namespace

Bytes EncodeScp(const Bytes& image, const CaptureOptions& options) {
  const int driveCylinders = CylindersOf(image) * (options.doubleStep ? 2 : 1);
  const int lastTrack = driveCylinders * 2 - 1;
  // The 16-byte header is followed by 168 track offsets, enough for 84 drive cylinders, doubled
  // ones included.
  Bytes file(0x10 + 168 * 4, 0);
  std::memcpy(file.data(), "SCP", 3);
  file[3] = 0x25;
  file[4] = 0x80;
  file[5] = static_cast<uint8_t>(options.revolutions);
  file[6] = 0;
  file[7] = static_cast<uint8_t>(lastTrack);
  file[8] = static_cast<uint8_t>((options.indexCued ? 1 : 0) | (driveCylinders > 42 ? 2 : 0) |
                                 (options.rpm == 360 ? 4 : 0));
  // A cell lasts 2000 ns at 250 kbps; a slowness of 0.02 stretches it to 2040 ns.
  const double cellNs = 1e9 / (options.dataRateKbps * 2000.0) * (1.0 + options.slowness);
  for (int track = 0; track <= lastTrack; ++track) {
    const int index = ReadIndex(track / 2, track % 2, options);
    const size_t start = file.size();
    PutLE32(file, 0x10 + 4 * static_cast<size_t>(track), static_cast<uint32_t>(start));
    file.insert(file.end(), {'T', 'R', 'K', static_cast<uint8_t>(track)});
    const size_t table = file.size();
    file.resize(table + 12 * static_cast<size_t>(options.revolutions), 0);
    for (int rev = 0; rev < options.revolutions; ++rev) {
      Cells cells = EncodeTrack(image, index, options, rev);
      // Without index cueing the first revolution starts 3/8 of the way round, at cell 37500 of
      // 100000, so a sector across that point is split between its end and its start. Later
      // revolutions are not turned.
      if (rev == 0 && !options.indexCued && !cells.empty()) {
        std::rotate(cells.begin(), cells.begin() + static_cast<long>(cells.size() * 3 / 8),
                    cells.end());
      }
      // Seeded per track and revolution, so that jitter differs between revolutions yet repeats
      // from run to run.
      std::mt19937 random(options.seed * 7919u + static_cast<uint32_t>(track * 131 + rev));
      uint32_t indexTicks = 0;
      uint32_t count = 0;
      const Bytes flux = Flux(cells, cellNs, options.jitter, random, indexTicks, count);
      const size_t entry = table + 12 * static_cast<size_t>(rev);
      PutLE32(file, entry, indexTicks);
      PutLE32(file, entry + 4, count);
      // The offset counts from the track's TRK header, not from the file start. With two
      // revolutions the first flux lies at 4 + 2 * 12 = 28. It must be taken before the flux is
      // appended.
      PutLE32(file, entry + 8, static_cast<uint32_t>(file.size() - start));
      file.insert(file.end(), flux.begin(), flux.end());
    }
  }
  // The sum takes in the offset table and everything after it, so it must come after the last
  // write there. The header, which holds the sum, is left out.
  uint32_t sum = 0;
  for (size_t i = 0x10; i < file.size(); ++i) {
    sum += file[i];
  }
  PutLE32(file, 0x0C, sum);
  return file;
}

}  // namespace d88build
