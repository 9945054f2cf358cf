// Which disk of the set a boot sector makes.
#include "set/recognition.h"

#include <gtest/gtest.h>

#include "imagebuilder/kalmidoset.h"

namespace {

using kalmido::kAutomatic;
using kalmido::kNotRecognised;
using kalmido::RecogniseDisk;
using kalmido::SectorSum;

using d88build::Bytes;

TEST(SectorSum, AddsTheBytesAsUnsigned) {
  // SectorSum gets a bare pointer and no length, so each buffer passed here must hold at least 256
  // bytes.
  EXPECT_EQ(SectorSum(Bytes(256, 0).data()), 0);
  // 256 bytes of 255 give 65280, the largest sum a sector can have, which still fits in 16 bits.
  EXPECT_EQ(SectorSum(Bytes(256, 0xFF).data()), 65280);
  Bytes bytes(300, 1);  // only 256 bytes count
  EXPECT_EQ(SectorSum(bytes.data()), 256);
}

// The 16 bytes are copied without a bounds check, so offset may be at most 240.
Bytes WithSignatureAt(size_t offset) {
  Bytes boot(256, 0);
  std::copy(d88build::kTestSignature, d88build::kTestSignature + 16,
            boot.begin() + static_cast<std::ptrdiff_t>(offset));
  return boot;
}

// The signature plus bytes that make the sector sum to a data disk's sum.
Bytes SignatureSummingTo(uint16_t sum) {
  Bytes boot = d88build::SystemBootSector();
  // Signed, so a sum below the signature's own goes negative and skips the loop, leaving the
  // sector as built.
  int missing = sum - SectorSum(boot.data());
  // Filling runs backwards from the last byte to keep clear of the signature at bytes 1 to 16. A
  // shortfall of 600 puts 255, 255 and 90 in bytes 255, 254 and 253; the total comes right only if
  // those bytes were zero.
  for (size_t i = 255; missing > 0; --i) {
    boot[i] = static_cast<uint8_t>(std::min(missing, 255));
    missing -= boot[i];
  }
  return boot;
}

TEST(RecogniseDisk, AppliesTheFirstRuleThatHolds) {
  const struct {
    const char* what;
    Bytes boot;
    // Given apart from the vector's size, so a short or missing read needs no smaller buffer.
    int32_t bootBytes;
    // kAutomatic lets the sector decide; a number overrides it, even with no bytes read.
    int32_t diskNo;
    int32_t expected;
  } cases[] = {
      {"signature at bytes 1 to 16", d88build::SystemBootSector(), 256, kAutomatic, 0},
      {"signature at bytes 0 to 15", WithSignatureAt(0), 256, kAutomatic, kNotRecognised},
      {"signature with a data disk's sum", SignatureSummingTo(d88build::kDisk2Sum), 256, kAutomatic,
       0},
      {"sum of disk 1", d88build::BootSectorWithSum(d88build::kDisk1Sum), 256, kAutomatic, 1},
      {"sum of disk 2", d88build::BootSectorWithSum(d88build::kDisk2Sum), 256, kAutomatic, 2},
      {"sum of disk 3", d88build::BootSectorWithSum(d88build::kDisk3Sum), 256, kAutomatic, 3},
      {"sum one off", d88build::BootSectorWithSum(d88build::kDisk1Sum + 1), 256, kAutomatic,
       kNotRecognised},
      {"all zeros", Bytes(256, 0), 256, kAutomatic, kNotRecognised},
      {"boot sector read short", d88build::SystemBootSector(), 255, kAutomatic, kNotRecognised},
      {"boot sector missing", d88build::BootSectorWithSum(d88build::kDisk1Sum), 0, kAutomatic,
       kNotRecognised},
      {"forced 0 over a data disk", d88build::BootSectorWithSum(d88build::kDisk3Sum), 256, 0, 0},
      {"forced 3 over the system disk", d88build::SystemBootSector(), 256, 3, 3},
      {"forced 2 without a boot sector", Bytes(256, 0), 0, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RecogniseDisk({c.boot.data(), c.bootBytes}, c.diskNo), c.expected);
  }
}

}  // namespace
