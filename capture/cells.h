// One revolution of a track as cells of the MFM clock, one bit a cell, a
// 1 for a flux transition; and the clock recovery that makes them of flux.
#pragma once

#include <array>
#include <cstdint>

namespace capture {

// Half a megabit: a revolution of a high-density track at 300 rpm takes
// 200,000 cells, and a drive turning slow a little more.
constexpr int32_t kMaxCells = int32_t{1} << 19;
constexpr int32_t kBitsPerByte = 8;
constexpr uint32_t kByteValues = 256;

// A table of what `of` makes of each byte value.
template <typename Of>
constexpr std::array<uint8_t, kByteValues> ByteTable(Of of) {
  std::array<uint8_t, kByteValues> table = {};
  for (uint32_t value = 0; value < kByteValues; ++value) {
    table[value] = of(value);
  }
  return table;
}

// The MFM sync A1 with its missing clock, as cells.
constexpr uint32_t kMfmSyncCells = 0x4489;
// More syncs than any track format puts in a revolution; past them, the
// cells are scanned for syncs instead.
constexpr int32_t kMaxSyncs = 4096;

// The cells are kept packed, those past the count all 0, so that a run of
// 0s costs a step whatever its length. As they come, the buffer notes
// where the MFM sync's cells end, so that the fields are looked for there
// and not in every cell.
class CellBuffer {
 public:
  // Forgets the cells, zeroing those it held.
  void Clear();
  // False, the cell not kept, once the buffer is full.
  bool Push(bool one) { return one ? PushOne() : PushZeros(1); }
  bool PushOne();
  bool PushZeros(int32_t count);
  // Eight cells at once, the first the most significant bit.
  bool PushEight(uint8_t cells);
  bool Full() const { return count_ == kMaxCells; }
  bool At(int32_t i) const {
    return (bits_[i / kBitsPerByte] >> (kBitsPerByte - 1 - i % kBitsPerByte) & 1) != 0;
  }
  // The 16 cells from cell i on, the first the most significant; cells
  // past the count read 0.
  uint32_t SixteenAt(int32_t i) const;
  int32_t Count() const { return count_; }
  // The cells where an MFM sync ended, in order; false where there were
  // more than kMaxSyncs, and the cells must be scanned.
  bool SyncsKnown() const { return syncCount_ <= kMaxSyncs; }
  int32_t SyncCount() const { return syncCount_; }
  int32_t SyncAt(int32_t k) const { return syncs_[k]; }

 private:
  // Room past the last cell for SixteenAt's three bytes.
  static constexpr int32_t kSlack = 3;
  // An MFM sync's cells end at cell i.
  void NoteSync(int32_t i);
  uint8_t bits_[kMaxCells / kBitsPerByte + kSlack] = {};
  int32_t count_ = 0;
  uint32_t window_ = 0;  // the last 16 cells
  int32_t syncs_[kMaxSyncs] = {};
  int32_t syncCount_ = 0;
};

// The data rates of the drives and media read: a cell of the MFM clock
// lasts half a data bit.
constexpr int32_t kRate250 = 250;
constexpr int32_t kRate300 = 300;
constexpr int32_t kRate500 = 500;
constexpr int32_t kRates[] = {kRate250, kRate300, kRate500};

// The rate of those nearest to kbps.
int32_t NearestRate(double kbps);
// A cell's length at a data rate, in nanoseconds.
double CellNanoseconds(int32_t rateKbps);

// How a clock loop answers an edge that comes off its cell: how much of
// the misplacement moves the cell's length, and how much of it the next
// interval still answers for (the rest the clock's phase takes at once).
struct ClockLoop {
  double frequencyGain;
  double phaseKept;
};
// The loop a track is first read with: it follows a drive's speed as it
// wanders. The slow one, for a track that reads badly with it, rides out
// edges shaken about their cells that the fast one follows astray.
constexpr ClockLoop kFastLoop = {0.05, 0.5};
constexpr ClockLoop kSlowLoop = {0.005, 0.8};

// Clock recovery over flux intervals: each interval becomes as many cells
// as fit it, the last a 1; the cell's length follows the flux within
// kClockRange of the nominal one.
class ClockRecovery {
 public:
  ClockRecovery(double nominalNs, const ClockLoop& loop, CellBuffer& cells);
  // False once the buffer is full; the rest of the revolution is lost.
  bool Interval(double ns);

 private:
  double nominal_;
  ClockLoop loop_;
  double period_;
  double carry_ = 0;
  CellBuffer& cells_;
};

}  // namespace capture
