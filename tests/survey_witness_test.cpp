// The print that tells inputs, disks and sectors apart by their bytes.
#include "survey/witness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using kalmido::BytePrinter;

struct Print {
  uint64_t lanes[2] = {};
};

// The print of bytes given in pieces of `piece` bytes, the last shorter.
Print PrintOf(const std::vector<uint8_t>& bytes, size_t piece) {
  BytePrinter printer;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    printer.Take(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  Print print;
  printer.Finish(bytes.size(), print.lanes);
  return print;
}

std::vector<uint8_t> Sector(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return bytes;
}

// Each lane answers for every byte: a sector that differs from another
// in one byte anywhere, a word that one lane of the sums reads included,
// never prints alike.
TEST(BytePrinter, EveryByteChangesBothLanes) {
  for (const size_t size : {size_t{256}, size_t{29}, size_t{1}}) {
    const std::vector<uint8_t> sector = Sector(size);
    const Print kept = PrintOf(sector, size);
    for (size_t i = 0; i < size; ++i) {
      SCOPED_TRACE(testing::Message() << size << " bytes, byte " << i);
      std::vector<uint8_t> changed = sector;
      changed[i] ^= 0x01;
      const Print print = PrintOf(changed, size);
      EXPECT_NE(print.lanes[0], kept.lanes[0]);
      EXPECT_NE(print.lanes[1], kept.lanes[1]);
    }
  }
}

// Bytes given in whole blocks and a last piece print as bytes given at
// once; the length counts, so zeros added do not print alike.
TEST(BytePrinter, PiecesOfWholeBlocksPrintAsOne) {
  const std::vector<uint8_t> bytes = Sector(1000);
  const Print whole = PrintOf(bytes, bytes.size());
  const Print pieces = PrintOf(bytes, 4 * BytePrinter::kBlockSize);
  EXPECT_EQ(pieces.lanes[0], whole.lanes[0]);
  EXPECT_EQ(pieces.lanes[1], whole.lanes[1]);
  std::vector<uint8_t> longer(8, 0);
  std::vector<uint8_t> shorter(7, 0);
  EXPECT_NE(PrintOf(longer, 8).lanes[0], PrintOf(shorter, 7).lanes[0]);
}

}  // namespace
