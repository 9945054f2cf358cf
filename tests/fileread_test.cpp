// The set's one read of a catalogued file: the run as a cut reads it, and
// each sector of the run looked up alone.
#include "set/fileread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/harness.h"

namespace {

using d88build::Bytes;
using kalmido::SectorState;

constexpr int kSeed = 3;
constexpr uint8_t kUntouched = 0xEE;
constexpr uint8_t kCrcError = 0xB0;

// MUS101: R 11 to 16 of track index 75, then R 1 to 5 of track index 76.
constexpr kalmido::CutEntry kMus101 = {75, 11, 2816};

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Track 76: R 3 holds 100 bytes, R 5 was marked by the imaging drive.
    std::vector<d88build::Sector> track76 = d88build::StandardSectors(76, kSeed);
    track76[2].data.resize(100);
    track76[4].status = kCrcError;
    const Bytes disk = d88build::SetDisk(1, kSeed).AddTrack(76, track76).Build();
    ASSERT_TRUE(image_.Open(dir_.Write("disk1.d88", disk).c_str()));
    ASSERT_TRUE(image_.SelectDisk(0));
    // The reader's own runs would never leave track 75 from R 11: the
    // set's read steps through R 1 to 16 whatever is stored.
    image_.SetSectorRange(1, 9);
    std::memset(buffer_, kUntouched, sizeof buffer_);
  }

  kalmido::FileRead Read(kalmido::SectorLookups lookups) {
    return kalmido::ReadCataloguedFile(image_, kMus101, buffer_, sizeof buffer_, lookups);
  }

  d88test::TempDir dir_;
  d88::D88Image image_;
  uint8_t buffer_[8192] = {};
};

TEST_F(FileReadTest, RunStopsWhereACutStops) {
  const kalmido::FileRead read = Read(kalmido::SectorLookups::kNone);
  EXPECT_EQ(read.run.bytes, 8 * 256);
  EXPECT_FALSE(read.run.failed);
  EXPECT_EQ(read.sectorCount, 0);
  Bytes expected;
  for (const auto& [track, r] :
       {std::pair{75, 11}, {75, 12}, {75, 13}, {75, 14}, {75, 15}, {75, 16}, {76, 1}, {76, 2}}) {
    const Bytes sector = d88build::SectorContent(kSeed, track, r);
    expected.insert(expected.end(), sector.begin(), sector.end());
  }
  EXPECT_EQ(Bytes(buffer_, buffer_ + expected.size()), expected);
}

TEST_F(FileReadTest, EachSectorIsLookedUpWhetherOrNotTheRunReachesIt) {
  const kalmido::FileRead read = Read(kalmido::SectorLookups::kEach);
  EXPECT_EQ(read.run.bytes, 8 * 256);
  ASSERT_EQ(read.sectorCount, 11);
  const struct {
    int k;
    SectorState state;
    uint8_t status;
  } sectors[] = {
      {0, SectorState::kRead, 0}, {7, SectorState::kRead, 0},          {8, SectorState::kShort, 0},
      {9, SectorState::kRead, 0}, {10, SectorState::kRead, kCrcError},
  };
  for (const auto& s : sectors) {
    SCOPED_TRACE(s.k);
    EXPECT_EQ(read.sectors[s.k].state, s.state);
    EXPECT_EQ(read.sectors[s.k].marks.status, s.status);
    EXPECT_EQ(read.sectors[s.k].marks.deletedData, 0);
  }
  EXPECT_EQ(read.sectors[8].bytes, 100);
  // Each sector found lies where the run puts it: the run's bytes stay.
  EXPECT_EQ(Bytes(buffer_, buffer_ + 256), d88build::SectorContent(kSeed, 75, 11));
  EXPECT_EQ(Bytes(buffer_ + 10 * 256, buffer_ + 11 * 256), d88build::SectorContent(kSeed, 76, 5));
  EXPECT_EQ(buffer_[11 * 256], kUntouched);
}

TEST_F(FileReadTest, AFileLargerThanTheBufferIsNotRead) {
  const kalmido::FileRead read = kalmido::ReadCataloguedFile(
      image_, kMus101, buffer_, kMus101.length - 1, kalmido::SectorLookups::kEach);
  EXPECT_EQ(read.run.bytes, 0);
  EXPECT_EQ(read.sectorCount, 0);
  EXPECT_EQ(buffer_[0], kUntouched);
}

}  // namespace
