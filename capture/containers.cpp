#include "capture/containers.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "d88/byteorder.h"

namespace capture {

namespace {

// HFE v1: a 512-byte header, a track list of (block, length) pairs, each
// track's blocks of 512 bytes holding 256 bytes of each side in turn, the
// cells of each byte least significant first. HFE v3 is laid out alike;
// a byte whose first four cells are all 1 (never so in MFM or FM, where
// two 1s never touch) is an opcode, read most significant first.
constexpr char kHfeSignature[] = "HXCPICFE";
constexpr char kHfeV3Signature[] = "HXCHFEV3";
constexpr int32_t kSignatureSize = 8;
constexpr int32_t kHfeRevisionOffset = 8;
constexpr int32_t kHfeTracksOffset = 9;
constexpr int32_t kHfeSidesOffset = 10;
constexpr int32_t kHfeBitRateOffset = 12;
constexpr int32_t kHfeListOffset = 18;
constexpr int32_t kHfeHeaderSize = 26;
constexpr int32_t kHfeBlock = 512;
constexpr int32_t kHfeSideChunk = 256;
constexpr int32_t kHfeEntrySize = 4;
constexpr int32_t kHfeMaxSides = 2;
constexpr int32_t kHfeMaxBitRate = 1000;
constexpr uint8_t kHfeOpcodeCells = 0x0F;  // its first four cells
constexpr uint8_t kHfeSetIndex = 0xF1;     // NOP, 0xF0, and the rest carry no cells
constexpr uint8_t kHfeSetBitRate = 0xF2;   // then a divisor of 36 MHz / 2
constexpr uint8_t kHfeSkipBits = 0xF3;     // then the cells to skip of the next byte
constexpr uint8_t kHfeRandom = 0xF4;       // a byte of weak cells
constexpr double kHfeRateKiloHertz = 36000.0 / 2;
constexpr uint8_t kHfeSkipMask = 0x07;
// A weak byte's cells: random ones on every other cell, never two
// together, so the field they fall in fails its CRC as a weak one does.
constexpr uint8_t kHfeWeakCells = 0x2A;
constexpr uint32_t kWeakShiftA = 13;
constexpr uint32_t kWeakShiftB = 17;
constexpr uint32_t kWeakShiftC = 5;

// SCP: a 16-byte header, 168 track offsets, each track "TRK" and its
// number, a (index time, flux count, data offset) entry per revolution,
// then 16-bit big-endian flux intervals in ticks of 25 ns x (resolution+1),
// a 0 adding 65536 ticks to the next.
constexpr char kScpSignature[] = "SCP";
constexpr int32_t kScpSignatureSize = 3;
constexpr int32_t kScpRevolutionsOffset = 5;
constexpr int32_t kScpFirstTrackOffset = 6;
constexpr int32_t kScpLastTrackOffset = 7;
constexpr int32_t kScpFlagsOffset = 8;
constexpr int32_t kScpCellWidthOffset = 9;
constexpr int32_t kScpHeadsOffset = 10;
constexpr int32_t kScpResolutionOffset = 11;
constexpr int32_t kScpHeaderSize = 16;
constexpr int32_t kScpTableEntries = 168;
constexpr int32_t kScpTableEnd = kScpHeaderSize + 4 * kScpTableEntries;
constexpr uint8_t kScpIndexCued = 0x01;
constexpr uint8_t kScpSixteenBitCells = 16;
constexpr int32_t kScpMaxHeads = 2;
constexpr char kTrackSignature[] = "TRK";
constexpr int32_t kTrackHeaderSize = 4;
constexpr int32_t kRevolutionEntrySize = 12;
constexpr int32_t kFluxBytes = 2;
constexpr double kScpTickNs = 25.0;
constexpr uint32_t kFluxOverflow = 65536;
constexpr int32_t kFluxChunk = 4096;
constexpr int32_t kHeads = 2;

// The data rate is guessed from the shortest common interval (two cells):
// the tenth of the first intervals that are the shortest.
constexpr int32_t kRateSample = 2048;
constexpr double kHistogramBinNs = 50.0;
constexpr int32_t kHistogramBins = 512;
constexpr int32_t kShortestShare = 10;
constexpr double kCellsOfShortest = 2.0;

uint32_t BigEndian16(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0] << kBitsPerByte | bytes[1]);
}

// The byte with its bits in the other order: cells read first become its
// most significant bits.
constexpr std::array<uint8_t, kByteValues> kReversed = ByteTable([](uint32_t value) {
  uint32_t reversed = 0;
  for (int bit = 0; bit < kBitsPerByte; ++bit) {
    reversed = reversed << 1 | (value >> bit & 1U);
  }
  return static_cast<uint8_t>(reversed);
});

uint8_t Reversed(uint8_t byte) { return kReversed[byte]; }

bool HfeSignature(const uint8_t* head) {
  return std::memcmp(head, kHfeSignature, kSignatureSize) == 0 ||
         std::memcmp(head, kHfeV3Signature, kSignatureSize) == 0;
}

}  // namespace

void SetReason(Reason& reason, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(reason.text, sizeof reason.text, format, args);
  va_end(args);
}

Kind Sniff(const uint8_t* head, int32_t count) {
  if (count >= kHfeHeaderSize && HfeSignature(head) && head[kHfeRevisionOffset] == 0 &&
      head[kHfeTracksOffset] != 0 && head[kHfeSidesOffset] >= 1 &&
      head[kHfeSidesOffset] <= kHfeMaxSides && d88::ReadLE16(head + kHfeBitRateOffset) != 0 &&
      d88::ReadLE16(head + kHfeBitRateOffset) <= kHfeMaxBitRate &&
      d88::ReadLE16(head + kHfeListOffset) != 0) {
    return Kind::kHfe;
  }
  if (count >= kScpHeaderSize && std::memcmp(head, kScpSignature, kScpSignatureSize) == 0 &&
      head[kScpRevolutionsOffset] != 0 && head[kScpFirstTrackOffset] <= head[kScpLastTrackOffset] &&
      head[kScpLastTrackOffset] < kScpTableEntries &&
      (head[kScpCellWidthOffset] == 0 || head[kScpCellWidthOffset] == kScpSixteenBitCells) &&
      head[kScpHeadsOffset] <= kScpMaxHeads) {
    return Kind::kScp;
  }
  return Kind::kNone;
}

bool Capture::ReadAt(int64_t offset, uint8_t* bytes, int64_t count) {
  if (offset > size_ || count > size_ - offset) {
    return false;
  }
  if (offset != position_ && fseeko(file_, offset, SEEK_SET) != 0) {
    position_ = -1;
    return false;
  }
  const bool whole =
      std::fread(bytes, 1, static_cast<size_t>(count), file_) == static_cast<size_t>(count);
  position_ = whole ? offset + count : -1;
  return whole;
}

bool Capture::Open(std::FILE* file, Reason& reason) {
  file_ = file;
  position_ = -1;
  if (fseeko(file, 0, SEEK_END) != 0 || (size_ = ftello(file)) < 0) {
    SetReason(reason, "the capture cannot be read: it does not seek");
    return false;
  }
  uint8_t head[kSniffSize] = {};
  const int64_t count = size_ < kSniffSize ? size_ : kSniffSize;
  if (!ReadAt(0, head, count)) {
    SetReason(reason, "its header cannot be read");
    return false;
  }
  kind_ = Sniff(head, static_cast<int32_t>(count));
  if (kind_ == Kind::kHfe) {
    return OpenHfe(head, reason);
  }
  if (kind_ == Kind::kScp) {
    return OpenScp(head, reason);
  }
  SetReason(reason, "it is neither an HFE (v1 or v3) nor an SCP capture");
  return false;
}

bool Capture::OpenHfe(const uint8_t* head, Reason& reason) {
  hfeCylinders_ = head[kHfeTracksOffset];
  hfeSides_ = head[kHfeSidesOffset];
  hfeRate_ = NearestRate(d88::ReadLE16(head + kHfeBitRateOffset));
  hfeList_ = int64_t{d88::ReadLE16(head + kHfeListOffset)} * kHfeBlock;
  hfeOpcodes_ = std::memcmp(head, kHfeV3Signature, kSignatureSize) == 0;
  const int64_t listBytes = int64_t{hfeCylinders_} * kHfeEntrySize;
  if (hfeList_ > size_ || listBytes > size_ - hfeList_) {
    SetReason(reason, "its track list of %d cylinders passes the end of the file", hfeCylinders_);
    return false;
  }
  driveTracks_ = hfeCylinders_ * kHeads;
  revolutions_ = 1;
  return true;
}

bool Capture::OpenScp(const uint8_t* head, Reason& reason) {
  if (size_ < kScpTableEnd) {
    SetReason(reason, "its track table passes the end of the file");
    return false;
  }
  scpIndexCued_ = (head[kScpFlagsOffset] & kScpIndexCued) != 0;
  scpFirstTrack_ = head[kScpFirstTrackOffset];
  scpTickNs_ = kScpTickNs * (head[kScpResolutionOffset] + 1);
  driveTracks_ = head[kScpLastTrackOffset] + 1;
  revolutions_ = head[kScpRevolutionsOffset];
  revolutions_ = revolutions_ > kMaxRevolutions ? kMaxRevolutions : revolutions_;
  return true;
}

bool Capture::Read(int32_t track, int32_t rev, const ClockLoop& loop, CellBuffer& cells,
                   Revolution& revolution, Reason& reason) {
  cells.Clear();
  revolution = Revolution();
  if (track < 0 || track >= driveTracks_ || rev < 0 || rev >= revolutions_) {
    return true;
  }
  return kind_ == Kind::kHfe ? ReadHfe(track, cells, revolution, reason)
                             : ReadScp(track, rev, loop, cells, revolution, reason);
}

// One side's bytes of a track made cells: each byte's cells least
// significant first, v3's opcodes obeyed. Cells are counted from the
// track's start; only those from `from` up to `to` are kept.
class Capture::HfeCells {
 public:
  struct Kept {
    int64_t from;
    int64_t to;
  };
  HfeCells(bool opcodes, uint32_t& weakState, CellBuffer& cells, Kept kept)
      : opcodes_(opcodes), weakState_(weakState), cells_(cells), kept_(kept) {}
  void Byte(uint8_t byte);
  int64_t Index() const { return index_; }
  int32_t RateKbps(int32_t header) const {
    return divisor_ == 0 ? header : NearestRate(kHfeRateKiloHertz / divisor_);
  }

 private:
  enum class Next { kCells, kBitRate, kSkipCount, kSkipped };
  void Opcode(uint8_t opcode);
  // The byte's cells past the skip_ first, the skip then spent.
  void Cells(uint8_t byte);
  uint8_t WeakByte();
  bool opcodes_;
  uint32_t& weakState_;
  CellBuffer& cells_;
  Kept kept_;
  int64_t position_ = 0;
  int64_t index_ = 0;
  bool indexSeen_ = false;
  int32_t divisor_ = 0;
  int32_t skip_ = 0;
  Next next_ = Next::kCells;
};

void Capture::HfeCells::Byte(uint8_t byte) {
  const Next next = next_;
  next_ = Next::kCells;
  if (next == Next::kBitRate) {
    divisor_ = divisor_ == 0 ? Reversed(byte) : divisor_;
  } else if (next == Next::kSkipCount) {
    skip_ = Reversed(byte) & kHfeSkipMask;
    next_ = Next::kSkipped;
  } else if (next == Next::kCells && opcodes_ && (byte & kHfeOpcodeCells) == kHfeOpcodeCells) {
    Opcode(Reversed(byte));
  } else {
    Cells(byte);  // a byte of cells, or the one a skip falls in
  }
}

// A revolution has one index and one rate: the first of each stands. A
// NOP, and an opcode this reader does not know, carry no cells.
void Capture::HfeCells::Opcode(uint8_t opcode) {
  if (opcode == kHfeSetIndex && !indexSeen_) {
    index_ = position_;
    indexSeen_ = true;
  } else if (opcode == kHfeSetBitRate) {
    next_ = Next::kBitRate;
  } else if (opcode == kHfeSkipBits) {
    next_ = Next::kSkipCount;
  } else if (opcode == kHfeRandom) {
    Cells(WeakByte());
  }
}

void Capture::HfeCells::Cells(uint8_t byte) {
  if (skip_ == 0 && position_ >= kept_.from && kept_.to - position_ >= kBitsPerByte) {
    cells_.PushEight(Reversed(byte));
    position_ += kBitsPerByte;
    return;
  }
  for (int32_t bit = skip_; bit < kBitsPerByte; ++bit, ++position_) {
    if (position_ >= kept_.from && position_ < kept_.to) {
      cells_.Push((byte >> bit & 1) != 0);
    }
  }
  skip_ = 0;
}

uint8_t Capture::HfeCells::WeakByte() {
  weakState_ ^= weakState_ << kWeakShiftA;
  weakState_ ^= weakState_ >> kWeakShiftB;
  weakState_ ^= weakState_ << kWeakShiftC;
  return static_cast<uint8_t>(weakState_ & kHfeWeakCells);
}

bool Capture::WalkHfe(const HfeSide& side, HfeCells& walk, CellBuffer& cells, Reason& reason) {
  uint8_t block[kHfeBlock] = {};
  for (int32_t done = 0; done < side.bytes && !cells.Full(); done += kHfeSideChunk) {
    if (!ReadAt(side.start + int64_t{done / kHfeSideChunk} * kHfeBlock, block, kHfeBlock)) {
      SetReason(reason, "cylinder %d cannot be read", side.cylinder);
      return false;
    }
    const int32_t take = side.bytes - done < kHfeSideChunk ? side.bytes - done : kHfeSideChunk;
    for (int32_t i = 0; i < take; ++i) {
      walk.Byte(block[side.side * kHfeSideChunk + i]);
    }
  }
  return true;
}

// A v3 track that says where its index lies is read from there: the cells
// before it follow the rest, as the drive meets them after the index.
bool Capture::ReadHfe(int32_t track, CellBuffer& cells, Revolution& revolution, Reason& reason) {
  const int32_t side = track % kHeads;
  if (side >= hfeSides_) {
    return true;
  }
  uint8_t entry[kHfeEntrySize] = {};
  if (!ReadAt(hfeList_ + int64_t{track / kHeads} * kHfeEntrySize, entry, kHfeEntrySize)) {
    SetReason(reason, "its track list cannot be read");
    return false;
  }
  const HfeSide hfeSide = {int64_t{d88::ReadLE16(entry)} * kHfeBlock,
                           d88::ReadLE16(entry + 2) / kHeads, side, track / kHeads};
  const int64_t span = int64_t{(hfeSide.bytes + kHfeSideChunk - 1) / kHfeSideChunk} * kHfeBlock;
  if (hfeSide.start > size_ || span > size_ - hfeSide.start) {
    SetReason(reason, "cylinder %d passes the end of the file", hfeSide.cylinder);
    return false;
  }
  HfeCells whole(hfeOpcodes_, hfeWeakState_, cells, {0, kMaxCells});
  if (!WalkHfe(hfeSide, whole, cells, reason)) {
    return false;
  }
  if (whole.Index() > 0) {
    cells.Clear();
    HfeCells fromIndex(hfeOpcodes_, hfeWeakState_, cells, {whole.Index(), kMaxCells});
    HfeCells beforeIndex(hfeOpcodes_, hfeWeakState_, cells, {0, whole.Index()});
    if (!WalkHfe(hfeSide, fromIndex, cells, reason) ||
        !WalkHfe(hfeSide, beforeIndex, cells, reason)) {
      return false;
    }
  }
  revolution.present = cells.Count() > 0;
  revolution.rateKbps = whole.RateKbps(hfeRate_);
  revolution.nanoseconds = cells.Count() * CellNanoseconds(revolution.rateKbps);
  return true;
}

int32_t Capture::EstimateRate(const FluxSpan& span) {
  uint8_t flux[kRateSample * kFluxBytes] = {};
  const int64_t sample = span.count < kRateSample ? span.count : kRateSample;
  int32_t histogram[kHistogramBins] = {};
  int32_t counted = 0;
  if (ReadAt(span.start, flux, sample * kFluxBytes)) {
    for (int64_t i = 0; i < sample; ++i) {
      const double ns = BigEndian16(flux + i * kFluxBytes) * scpTickNs_;
      const auto bin = static_cast<int32_t>(ns / kHistogramBinNs);
      if (ns > 0 && bin < kHistogramBins) {
        ++histogram[bin];
        ++counted;
      }
    }
  }
  int32_t seen = 0;
  for (int32_t bin = 0; bin < kHistogramBins && counted > 0; ++bin) {
    seen += histogram[bin];
    if (seen * kShortestShare >= counted) {
      const double cellNs = (bin + 0.5) * kHistogramBinNs / kCellsOfShortest;
      return NearestRate(kRate250 * CellNanoseconds(kRate250) / cellNs);
    }
  }
  return kRate250;
}

bool Capture::ReadScp(int32_t track, int32_t rev, const ClockLoop& loop, CellBuffer& cells,
                      Revolution& revolution, Reason& reason) {
  if (track < scpFirstTrack_ || (!scpIndexCued_ && revolutions_ > 1 && rev == 0)) {
    return true;
  }
  uint8_t word[kRevolutionEntrySize] = {};
  if (!ReadAt(kScpHeaderSize + int64_t{track} * 4, word, 4)) {
    SetReason(reason, "its track table cannot be read");
    return false;
  }
  const int64_t offset = d88::ReadLE32(word);
  if (offset == 0) {
    return true;
  }
  const int64_t entries = int64_t{revolutions_} * kRevolutionEntrySize;
  if (offset < kScpTableEnd || offset > size_ || kTrackHeaderSize + entries > size_ - offset) {
    SetReason(reason, "track %d lies %s", track,
              offset < kScpTableEnd ? "within the header" : "past the end of the file");
    return false;
  }
  if (!ReadAt(offset, word, kTrackHeaderSize) || std::memcmp(word, kTrackSignature, 3) != 0) {
    SetReason(reason, "track %d does not start with TRK", track);
    return false;
  }
  if (!ReadAt(offset + kTrackHeaderSize + int64_t{rev} * kRevolutionEntrySize, word,
              kRevolutionEntrySize)) {
    SetReason(reason, "track %d's revolutions cannot be read", track);
    return false;
  }
  const int64_t count = d88::ReadLE32(word + 4);
  const int64_t start = offset + d88::ReadLE32(word + 8);
  if (count == 0) {
    return true;
  }
  if (start > size_ || count > (size_ - start) / kFluxBytes) {
    SetReason(reason, "track %d's revolution %d passes the end of the file", track, rev + 1);
    return false;
  }
  revolution.rateKbps = EstimateRate({start, count});
  revolution.nanoseconds = static_cast<double>(d88::ReadLE32(word)) * scpTickNs_;
  ClockRecovery clock(CellNanoseconds(revolution.rateKbps), loop, cells);
  uint8_t flux[kFluxChunk] = {};
  uint64_t ticks = 0;
  bool room = true;
  for (int64_t done = 0; done < count && room; done += kFluxChunk / kFluxBytes) {
    const int64_t take =
        count - done < kFluxChunk / kFluxBytes ? count - done : kFluxChunk / kFluxBytes;
    if (!ReadAt(start + done * kFluxBytes, flux, take * kFluxBytes)) {
      SetReason(reason, "track %d cannot be read", track);
      return false;
    }
    for (int64_t i = 0; i < take && room; ++i) {
      const uint32_t value = BigEndian16(flux + i * kFluxBytes);
      ticks += value == 0 ? kFluxOverflow : value;
      if (value != 0) {
        room = clock.Interval(static_cast<double>(ticks) * scpTickNs_);
        ticks = 0;
      }
    }
  }
  revolution.present = true;
  return true;
}

}  // namespace capture
