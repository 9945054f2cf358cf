#include "capture/cells.h"

#include <cmath>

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

}  // namespace

bool CellBuffer::Push(bool one) {
  if (Full()) {
    return false;
  }
  const int32_t byte = count_ / kBitsPerByte;
  const int shift = kBitsPerByte - 1 - count_ % kBitsPerByte;
  const auto mask = static_cast<uint8_t>(1U << shift);
  bits_[byte] = static_cast<uint8_t>(one ? bits_[byte] | mask : bits_[byte] & ~mask);
  ++count_;
  return true;
}

int32_t NearestRate(double kbps) {
  int32_t best = kRates[0];
  for (const int32_t rate : kRates) {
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
  const double cellsIn = fit < 1 ? 1 : (fit > room ? room : fit);
  const double error = span - cellsIn * period_;
  if (cellsIn <= kLongestLockedRun) {
    period_ += loop_.frequencyGain * error / cellsIn;
    const double low = nominal_ * (1 - kClockRange);
    const double high = nominal_ * (1 + kClockRange);
    period_ = period_ < low ? low : (period_ > high ? high : period_);
    carry_ = error * loop_.phaseKept;
  } else {
    carry_ = 0;
  }
  const auto zeros = static_cast<int32_t>(cellsIn) - 1;
  for (int32_t i = 0; i < zeros; ++i) {
    cells_.Push(false);
  }
  return cells_.Push(true);
}

}  // namespace capture
