/*
 * Packs MFM cells into a bit buffer and turns flux intervals into such cells. ClockRecovery rounds
 * each interval to a whole number of cells and pushes zeros, then a one, into the CellBuffer it
 * was given. The buffer only ever sets bits, so it relies on the cells past its count being zero,
 * and it keeps the last sixteen cells in a window to note syncs as they arrive.
 */
#include "capture/cells.h"

#include <cmath>
#include <cstring>

namespace capture {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kCellsPerBit = 2.0;
constexpr double kBitsPerKilobit = 1000.0;
// The clock follows within 10 % of the nominal cell.
constexpr double kClockRange = 0.10;
// An interval longer than this many cells is a stretch without flux (an
// unformatted area, a dropout); it says nothing of the clock.
constexpr double kLongestLockedRun = 8.0;
constexpr int32_t kWindowCells = 16;
constexpr uint32_t kWindowMask = 0xFFFF;

}  // namespace

void CellBuffer::Clear() {
  std::memset(bits_, 0, static_cast<size_t>((count_ + kBitsPerByte - 1) / kBitsPerByte));
  count_ = 0;
  window_ = 0;
  syncCount_ = 0;
}

bool CellBuffer::PushZeros(int32_t count) {
  if (count <= 0) {
    return true;
  }
  const int32_t room = kMaxCells - count_;
  const int32_t kept = count < room ? count : room;
  count_ += kept;
  // A run of 16 or more zeros empties the window, which also keeps the shift below the width of
  // the type.
  window_ = kept >= kWindowCells ? 0 : window_ << kept & kWindowMask;
  return kept == count;
}

bool CellBuffer::PushOne() {
  if (Full()) {
    return false;
  }
  bits_[count_ / kBitsPerByte] = static_cast<uint8_t>(
      bits_[count_ / kBitsPerByte] | 1U << (kBitsPerByte - 1 - count_ % kBitsPerByte));
  window_ = (window_ << 1 | 1U) & kWindowMask;
  if (window_ == kMfmSyncCells) {
    NoteSync(count_);
  }
  ++count_;
  return true;
}

bool CellBuffer::PushEight(uint8_t cells) {
  if (count_ > kMaxCells - kBitsPerByte) {
    for (int32_t bit = kBitsPerByte - 1; bit >= 0; --bit) {
      Push((cells >> bit & 1U) != 0);
    }
    return !Full();
  }
  const int32_t byte = count_ / kBitsPerByte;
  const int32_t shift = count_ % kBitsPerByte;
  bits_[byte] = static_cast<uint8_t>(bits_[byte] | cells >> shift);
  // At shift 0 the cast cuts this to zero, so the next byte is unchanged.
  bits_[byte + 1] = static_cast<uint8_t>(bits_[byte + 1] | cells << (kBitsPerByte - shift));
  const uint32_t run = window_ << kBitsPerByte | cells;
  for (int32_t later = kBitsPerByte - 1; later >= 0; --later) {
    // Each of the eight positions is tested, since a sync may end inside the byte; later = 7 is
    // the first new cell, at count_.
    if ((run >> later & kWindowMask) == kMfmSyncCells) {
      NoteSync(count_ + kBitsPerByte - 1 - later);
    }
  }
  window_ = run & kWindowMask;
  count_ += kBitsPerByte;
  return true;
}

void CellBuffer::NoteSync(int32_t i) {
  if (syncCount_ < kMaxSyncs) {
    syncs_[syncCount_] = i;
  }
  // The count stops at kMaxSyncs + 1, which is what makes SyncsKnown false.
  syncCount_ += syncCount_ <= kMaxSyncs ? 1 : 0;
}

uint32_t CellBuffer::SixteenAt(int32_t i) const {
  const uint8_t* at = bits_ + i / kBitsPerByte;
  const uint32_t three = static_cast<uint32_t>(at[0]) << (2 * kBitsPerByte) |
                         static_cast<uint32_t>(at[1]) << kBitsPerByte | at[2];
  // For i = 3 the shift is 5, leaving cells 3 to 18 of the 24 read.
  return three >> (kBitsPerByte - i % kBitsPerByte) & kWindowMask;
}

int32_t NearestRate(double kbps) {
  int32_t best = kRates[0];
  for (const int32_t rate : kRates) {
    // Logarithms compare ratios, not differences: 390 gives 500 (ratio 1.28) rather than 300
    // (1.3).
    if (std::fabs(std::log(kbps / rate)) < std::fabs(std::log(kbps / best))) {
      best = rate;
    }
  }
  return best;
}

double CellNanoseconds(int32_t rateKbps) {
  return kNanosecondsPerSecond / (rateKbps * kBitsPerKilobit * kCellsPerBit);
}

ClockRecovery::ClockRecovery(double nominalNs, const ClockLoop& loop, CellBuffer& cells)
    : nominal_(nominalNs), loop_(loop), period_(nominalNs), cells_(cells) {}

bool ClockRecovery::Interval(double ns) {
  const double span = ns + carry_;
  const double fit = std::floor(span / period_ + 0.5);
  const double room = kMaxCells - cells_.Count();
  // At least one cell, and no more than fit, which also bounds the cast below.
  const double cellsIn = fit < 1 ? 1 : (fit > room ? room : fit);
  const double error = span - cellsIn * period_;
  if (cellsIn <= kLongestLockedRun) {
    // With a 2000 ns period and kFastLoop, 4200 ns makes 2 cells with error 200: the period
    // becomes 2005 and 100 is carried.
    period_ += loop_.frequencyGain * error / cellsIn;
    const double low = nominal_ * (1 - kClockRange);
    const double high = nominal_ * (1 + kClockRange);
    period_ = period_ < low ? low : (period_ > high ? high : period_);
    carry_ = error * loop_.phaseKept;
  } else {
    carry_ = 0;
  }
  return cells_.PushZeros(static_cast<int32_t>(cellsIn) - 1) && cells_.PushOne();
}

}  // namespace capture
