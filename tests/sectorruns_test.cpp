// Sector runs across tracks and the track listing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "d88/d88image.h"
#include "imagebuilder/d88builder.h"
#include "tests/support/harness.h"

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::Sector;
using d88build::SectorContent;

constexpr int kSeed = 7;
constexpr uint8_t kUntouched = 0xEE;

// The expected bytes of a run: the first `bytes` of the sectors named, in order.
Bytes RunOf(std::initializer_list<std::pair<int, int>> trackAndR, size_t bytes) {
  Bytes out;
  for (const auto& [track, r] : trackAndR) {
    const Bytes sector = SectorContent(kSeed, track, r);
    out.insert(out.end(), sector.begin(), sector.end());
  }
  // Cuts the run where it ends inside a sector: two sectors join to 512 bytes, and a run of 300
  // keeps 256 + 44. The list must cover the length, since resize would pad a shorter one with
  // zeros.
  out.resize(bytes);
  return out;
}

class SectorRunTest : public ::testing::Test {
 protected:
  void Load(const DiskBuilder& disk) {
    ASSERT_TRUE(image_.Open(dir_.Write("image.d88", disk.Build()).c_str()));
    ASSERT_TRUE(image_.SelectDisk(0));
  }

  // A disk of 78 standard tracks, selected, whose file is then cut short
  // at kCut bytes, after it was opened.
  static constexpr uintmax_t kCut = 150000;
  // The disk is opened and selected while the file is whole, so only later reads meet the cut. The
  // sector data alone is 78 * 16 * 256 = 319488 bytes: 150000 keeps track 0 and loses tracks 60
  // and 76, which the tests read.
  void LoadThenCut() {
    DiskBuilder disk;
    for (int track = 0; track < 78; ++track) {
      disk.StandardTrack(track, kSeed);
    }
    Load(disk);
    std::filesystem::resize_file(dir_.path() / "image.d88", kCut);
  }

  // Standard tracks at the given indexes.
  static DiskBuilder Tracks(std::initializer_list<int> indexes) {
    DiskBuilder disk;
    for (int index : indexes) {
      disk.StandardTrack(index, kSeed);
    }
    return disk;
  }

  // Refills the buffer before each read, so that nothing an earlier read left can pass for this
  // one's result and bytes not written still hold kUntouched.
  int32_t Run(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, int32_t length) {
    std::memset(buffer_, kUntouched, sizeof buffer_);
    return image_.ReadSectors(track, c, h, r, n, buffer_, length);
  }

  Bytes Delivered(size_t count) const { return Bytes(buffer_, buffer_ + count); }

  // Declared before image_ and so destroyed after it: the image is gone before the directory with
  // its file is removed.
  d88test::TempDir dir_;
  d88::D88Image image_;
  uint8_t buffer_[8192] = {};
};

struct RunCase {
  const char* what;
  int32_t track, c, h, r, length;
  int32_t result;
  std::initializer_list<std::pair<int, int>> sectors;  // (track index, R) in run order
};

// The track index is 2 * c + h, and N 1 makes chunks of 256 bytes. In the worked example 1024
// bytes are four chunks: R 15 and 16 end track 5 (2 * 2 + 1), then R 1 and 2 come from track 6.
// The run over three tracks takes 1 + 16 + 1 = 18 chunks, 4608 bytes.
TEST_F(SectorRunTest, StepsThroughSectorsAndTracks) {
  // Track 7 is left out so that a run from track 6 has nothing to go on to.
  Load(Tracks({5, 6, 76, 77, 78}));
  const RunCase cases[] = {
      {"worked example: head 1 wraps to head 0 of the next cylinder",
       5,
       2,
       1,
       15,
       1024,
       1024,
       {{5, 15}, {5, 16}, {6, 1}, {6, 2}}},
      {"a length that is no multiple of the chunk", 76, 38, 0, 1, 300, 300, {{76, 1}, {76, 2}}},
      {"a whole track stays on its track",
       76,
       38,
       0,
       1,
       4096,
       4096,
       {{76, 1},
        {76, 2},
        {76, 3},
        {76, 4},
        {76, 5},
        {76, 6},
        {76, 7},
        {76, 8},
        {76, 9},
        {76, 10},
        {76, 11},
        {76, 12},
        {76, 13},
        {76, 14},
        {76, 15},
        {76, 16}}},
      {"head 0 goes on at head 1 of the same cylinder",
       76,
       38,
       0,
       16,
       512,
       512,
       {{76, 16}, {77, 1}}},
      {"over three tracks",
       76,
       38,
       0,
       16,
       4608,
       4608,
       {{76, 16},
        {77, 1},
        {77, 2},
        {77, 3},
        {77, 4},
        {77, 5},
        {77, 6},
        {77, 7},
        {77, 8},
        {77, 9},
        {77, 10},
        {77, 11},
        {77, 12},
        {77, 13},
        {77, 14},
        {77, 15},
        {77, 16},
        {78, 1}}},
      {"stops at an absent track", 6, 3, 0, 15, 1024, 512, {{6, 15}, {6, 16}}},
      {"first sector missing", 6, 3, 0, 17, 1024, 0, {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(c.track, c.c, c.h, c.r, 1, c.length), c.result);
    EXPECT_EQ(Delivered(static_cast<size_t>(c.result)),
              RunOf(c.sectors, static_cast<size_t>(c.result)));
    // For a result of 0 both sides of the comparison above are empty, so the fill value has to
    // show that nothing was written.
    if (c.result == 0) {
      EXPECT_EQ(buffer_[0], kUntouched);
    }
  }
}

// A length of 300 takes R 1 whole and 44 bytes of R 2, so byte 300 is the first that copying the
// whole second chunk would overwrite.
TEST_F(SectorRunTest, NothingIsCopiedBeyondTheLength) {
  Load(Tracks({76}));
  ASSERT_EQ(Run(76, 38, 0, 1, 1, 300), 300);
  EXPECT_EQ(buffer_[300], kUntouched);
}

TEST_F(SectorRunTest, NonPositiveLengthReadsNothing) {
  Load(Tracks({76}));
  for (int32_t length : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Run(76, 38, 0, 1, 1, length), 0);
    EXPECT_EQ(buffer_[0], kUntouched);
  }
}

// A chunk is 128 << n bytes. For 24 that is 2147483648, one more than an int32_t holds, and a
// shift by -1, 32 or 255 is undefined in C++, so the code has to be refused before the size is
// worked out.
TEST_F(SectorRunTest, SizeCodesOutsideTheChunkRangeReadNothing) {
  // A record of N 24 would promise 2 GiB sectors.
  Sector huge;
  huge.r = 1;
  huge.n = 24;
  huge.data = Bytes(256, 1);
  Load(DiskBuilder().AddTrack(0, {huge}));
  for (int32_t n : {-1, 24, 31, 32, 255}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Run(0, 0, 0, 1, n, 256), 0);
    EXPECT_EQ(buffer_[0], kUntouched);
  }
}

TEST_F(SectorRunTest, SizeCodeSetsTheChunk) {
  // N 0: 128-byte chunks, so two sectors fill 256 bytes.
  std::vector<Sector> sectors;
  for (int r = 1; r <= 2; ++r) {
    Sector sector;
    sector.r = static_cast<uint8_t>(r);
    sector.n = 0;
    sector.data = SectorContent(kSeed, 0, r, 128);
    sectors.push_back(sector);
  }
  Load(DiskBuilder().AddTrack(0, sectors));
  ASSERT_EQ(Run(0, 0, 0, 1, 0, 256), 256);
  EXPECT_EQ(Delivered(256),
            d88build::Concat({SectorContent(kSeed, 0, 1, 128), SectorContent(kSeed, 0, 2, 128)}));
}

// R 17 and 18 lie above R 16, where a run would go on to the next track. Both lengths ask for more
// than 512 bytes, and track 5 is there to be found, yet the run ends where R 19 is missing.
TEST_F(SectorRunTest, RunStartingAboveTheLastSectorNeverLeavesItsTrack) {
  std::vector<Sector> sectors = d88build::StandardSectors(4, kSeed);
  for (int r = 17; r <= 18; ++r) {
    Sector extra;
    extra.c = 2;
    extra.r = static_cast<uint8_t>(r);
    extra.data = SectorContent(kSeed, 4, r);
    sectors.push_back(extra);
  }
  Load(DiskBuilder().AddTrack(4, sectors).StandardTrack(5, kSeed));
  for (int32_t length : {768, 4096}) {
    SCOPED_TRACE(length);
    ASSERT_EQ(Run(4, 2, 0, 17, 1, length), 512);
    EXPECT_EQ(Delivered(512), RunOf({{4, 17}, {4, 18}}, 512));
  }
}

// Index 163 is cylinder 81, head 1 (2 * 81 + 1). After R 16 the next index would be 164, which is
// out of range, so one chunk of the four asked for is delivered.
TEST_F(SectorRunTest, RunOffTheLastTrackIndexStops) {
  Load(Tracks({163}));
  ASSERT_EQ(Run(163, 81, 1, 16, 1, 1024), 256);
  EXPECT_EQ(Delivered(256), RunOf({{163, 16}}, 256));
}

// R 1 fills bytes 0 to 255 and R 2 puts its 128 at 256 to 383, yet the result stays 256 and the
// run ends, though R 3 is present. The result is therefore not a bound on the bytes written.
TEST_F(SectorRunTest, ShortSecondSectorLeavesItsBytesUncounted) {
  std::vector<Sector> sectors = d88build::StandardSectors(4, kSeed);
  sectors[1].data.resize(128);  // R 2 holds 128 bytes
  Load(DiskBuilder().AddTrack(4, sectors));
  ASSERT_EQ(Run(4, 2, 0, 1, 1, 1024), 256);
  EXPECT_EQ(Delivered(384), RunOf({{4, 1}, {4, 2}}, 384));
  EXPECT_EQ(buffer_[384], kUntouched);
}

// The range can change without selecting the disk again. Its end tells when to leave a track and
// its start where the next one begins: with 3 to 16, R 16 of track 4 is followed by R 3 of track
// 5.
TEST_F(SectorRunTest, SectorRangeIsReadAtEveryStep) {
  Load(Tracks({4, 5}));
  image_.SetSectorRange(1, 9);
  ASSERT_EQ(Run(4, 2, 0, 9, 1, 512), 512);
  EXPECT_EQ(Delivered(512), RunOf({{4, 9}, {5, 1}}, 512));
  image_.SetSectorRange(3, 16);
  ASSERT_EQ(Run(4, 2, 0, 16, 1, 512), 512);
  EXPECT_EQ(Delivered(512), RunOf({{4, 16}, {5, 3}}, 512));
}

TEST_F(SectorRunTest, RunWithoutAnImageReadsNothing) {
  d88::D88Image closed;
  EXPECT_EQ(closed.ReadSectors(76, 38, 0, 1, 1, buffer_, 256), 0);
}

TEST_F(SectorRunTest, ListsIdentifiersInStoredOrder) {
  std::vector<Sector> sectors = d88build::StandardSectors(4, kSeed);
  // Puts R 16 first and R 1 last, so a listing sorted by R would not match.
  std::swap(sectors[0], sectors[15]);
  sectors[3].c = 9;  // identifiers are listed as stored
  Load(DiskBuilder().AddTrack(4, sectors));
  uint8_t ids[100];
  std::memset(ids, kUntouched, sizeof ids);
  ASSERT_EQ(image_.ReadSectorIds(4, ids, sizeof ids), 64);
  for (size_t k = 0; k < 16; ++k) {
    SCOPED_TRACE(k);
    const Sector& s = sectors[k];
    EXPECT_EQ(Bytes(ids + 4 * k, ids + 4 * k + 4), (Bytes{s.c, s.h, s.r, s.n}));
  }
  EXPECT_EQ(ids[64], kUntouched);
}

// The capacity is rounded down to whole entries of 4 bytes: 63 gives 60, and 3 gives none. A
// negative one counts as 0.
TEST_F(SectorRunTest, ListingWritesWholeEntriesWithinCapacity) {
  Load(Tracks({4}));
  const struct {
    int32_t capacity;
    int32_t result;
  } cases[] = {{6, 4}, {4, 4}, {3, 0}, {0, 0}, {-4, 0}, {63, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    uint8_t ids[80];
    std::memset(ids, kUntouched, sizeof ids);
    EXPECT_EQ(image_.ReadSectorIds(4, ids, c.capacity), c.result);
    EXPECT_EQ(ids[c.result], kUntouched);
  }
}

TEST_F(SectorRunTest, ListingOfTracksThatAreNotThere) {
  // Patched as bytes before it is written, so this test opens the image itself instead of calling
  // Load.
  Bytes disk = Tracks({4, 6}).Build();
  // Track 6's offset one beyond the disk size.
  d88build::PutLE32(disk, d88build::TrackEntryOffset(6),
                    d88build::GetLE32(disk, d88::kDiskSizeOffset) + 1);
  ASSERT_TRUE(image_.Open(dir_.Write("image.d88", disk).c_str()));
  ASSERT_TRUE(image_.SelectDisk(0));
  uint8_t ids[64];
  for (int32_t track : {164, -1, 5, 6}) {
    SCOPED_TRACE(track);
    EXPECT_EQ(image_.ReadSectorIds(track, ids, sizeof ids), 0);
  }
}

TEST_F(SectorRunTest, ListingEndsAtSectorCountZeroAndAtTheEndOfTheFile) {
  std::vector<Sector> sectors = d88build::StandardSectors(4, kSeed);
  // Five records of 4 bytes come before this one, hence the 20 below: the record with count 0 is
  // not listed itself, nor is anything after it.
  sectors[5].sectorCount = 0;
  Load(DiskBuilder().AddTrack(4, sectors));
  uint8_t ids[64];
  EXPECT_EQ(image_.ReadSectorIds(4, ids, sizeof ids), 20);

  // Records that all claim 65535 sectors run into the end of the file.
  std::vector<Sector> endless = d88build::StandardSectors(4, kSeed);
  for (Sector& s : endless) {
    s.sectorCount = 65535;
  }
  Load(DiskBuilder().AddTrack(4, endless));
  EXPECT_EQ(image_.ReadSectorIds(4, ids, sizeof ids), 64);
  // Room for 256 entries, so here the end of the file and not the capacity stops the listing after
  // 16.
  uint8_t many[1024];
  EXPECT_EQ(image_.ReadSectorIds(4, many, sizeof many), 64);
}

}  // namespace

// A run read as a value names its own sector range; only ReadSectors
// steps through the one that SetSectorRange stored.
TEST_F(SectorRunTest, RunsAsValuesStepThroughTheirOwnRange) {
  Load(Tracks({4, 5}));
  // Set so that using it by mistake would show: from R 9 it leads to R 1 of track 5, while the
  // range 1 to 16 must go on at R 10 of track 4 and the range 3 to 9 at R 3 of track 5.
  image_.SetSectorRange(1, 9);
  const d88::SectorAddress r9 = {4, 2, 0, 9};
  const struct {
    const char* what;
    d88::SectorRange range;
    std::initializer_list<std::pair<int, int>> sectors;
  } cases[] = {
      {"R 1 to 16", {1, 16}, {{4, 9}, {4, 10}}},
      {"R 1 to 9", {1, 9}, {{4, 9}, {5, 1}}},
      {"R 3 to 9", {3, 9}, {{4, 9}, {5, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(buffer_, kUntouched, sizeof buffer_);
    const d88::ReadOutcome read = image_.ReadRun({r9, 1, c.range}, buffer_, 512);
    EXPECT_EQ(read.bytes, 512);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(Delivered(512), RunOf(c.sectors, 512));
  }
  std::memset(buffer_, kUntouched, sizeof buffer_);
  EXPECT_EQ(image_.ReadStoredRangeRun(r9, 1, buffer_, 512).bytes, 512);
  EXPECT_EQ(Delivered(512), RunOf({{4, 9}, {5, 1}}, 512));
  EXPECT_EQ(image_.ReadRun({r9, 24, {1, 16}}, buffer_, 512).bytes, 0);
}

// A file cut short after it was opened fails the reads beyond its new end:
// each read says so of itself, the disk keeps its first failure until the
// next disk is selected, and a read that succeeds meanwhile is no failure.
TEST_F(SectorRunTest, EachReadTellsItsOwnFailure) {
  LoadThenCut();

  const d88::ReadOutcome first = image_.ReadRun({{76, 38, 0, 1}, 1, {1, 16}}, buffer_, 512);
  EXPECT_EQ(first.bytes, 0);
  ASSERT_TRUE(first.failed);
  EXPECT_EQ(first.error.number, d88::ReadError::kEndedEarly);
  EXPECT_GE(first.error.offset, static_cast<int32_t>(kCut));

  const d88::ReadOutcome whole = image_.ReadSectorAt({0, 0, 0, 1}, 1, buffer_, 256);
  EXPECT_EQ(whole.bytes, 256);
  EXPECT_FALSE(whole.failed);

  // Track 60 lies before track 76 in the file, so its failure has the smaller offset. That
  // difference lets the check below tell that the first failure was kept, not the latest.
  const d88::ReadOutcome again = image_.ReadRun({{60, 30, 0, 1}, 1, {1, 16}}, buffer_, 512);
  ASSERT_TRUE(again.failed);
  EXPECT_LT(again.error.offset, first.error.offset);

  ASSERT_TRUE(image_.HasReadError());
  EXPECT_EQ(image_.GetReadError().offset, first.error.offset);
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_FALSE(image_.HasReadError());
}

// A batch of reads begun on the disk selected answers for its own reads
// alone: the failure before it is forgotten, the disk stays selected, and
// the batch's first failure is the one kept.
TEST_F(SectorRunTest, ABatchOfReadsKeepsItsOwnFirstFailure) {
  LoadThenCut();
  // Leaves a failure at track 76 for StartReads to clear. Were it kept, the offset compared
  // further down would be this one and not that of track 60.
  ASSERT_TRUE(image_.ReadRun({{76, 38, 0, 1}, 1, {1, 16}}, buffer_, 512).failed);

  image_.StartReads();
  EXPECT_FALSE(image_.HasReadError());
  EXPECT_EQ(image_.GetDiskIndex(), 0);
  EXPECT_EQ(image_.ReadSectorAt({0, 0, 0, 1}, 1, buffer_, 256).bytes, 256);
  EXPECT_FALSE(image_.HasReadError());
  const d88::ReadOutcome later = image_.ReadRun({{60, 30, 0, 1}, 1, {1, 16}}, buffer_, 512);
  ASSERT_TRUE(later.failed);
  ASSERT_TRUE(image_.HasReadError());
  EXPECT_EQ(image_.GetReadError().offset, later.error.offset);

  // Deselecting clears the failure too, but leaves no disk: even track 0, read in full above, now
  // gives 0 bytes.
  image_.Deselect();
  EXPECT_FALSE(image_.HasReadError());
  EXPECT_EQ(image_.GetDiskIndex(), -1);
  EXPECT_EQ(image_.ReadSectorAt({0, 0, 0, 1}, 1, buffer_, 256).bytes, 0);
}
