// The D88 reader: the disk chain, disk selection and single-sector reads.
#include "d88/d88image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "imagebuilder/d88builder.h"
#include "tests/support/harness.h"

namespace {

using d88::D88Image;
using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::Sector;

// Tests overwrite this header field with PutLE32 to send the disk chain to offsets the builder
// would not produce.
constexpr size_t kDiskSizeField = d88::kDiskSizeOffset;

// Takes ints so that tests can write plain literals; each identifier is cut to one byte, so a
// value above 255 would wrap. sectorCount keeps Sector's default.
Sector MakeSector(int c, int h, int r, int n, Bytes data) {
  Sector sector;
  sector.c = static_cast<uint8_t>(c);
  sector.h = static_cast<uint8_t>(h);
  sector.r = static_cast<uint8_t>(r);
  sector.n = static_cast<uint8_t>(n);
  sector.data = std::move(data);
  return sector;
}

// One repeated value lets a test tell from a single byte which record a read came from.
Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

// A disk with one standard track at index 4 (C 2, H 0).
Bytes OneTrackDisk(const std::string& name = "") {
  // The 1 passed to StandardTrack is the disk number that goes into the sector data, so tests
  // compare what they read with SectorContent(1, 4, R).
  return DiskBuilder().Name(name).StandardTrack(4, 1).Build();
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, a
// reader without an image and a zeroed buffer. A disk must be selected after Open before Read can
// find anything.
class ReaderTest : public ::testing::Test {
 protected:
  // Writes to the same file name each time, so a second call in one test replaces the image of the
  // first.
  bool Open(const Bytes& bytes) { return image_.Open(dir_.Write("image.d88", bytes).c_str()); }

  // Refills the whole buffer before each read, so that bytes beyond the returned count can be
  // checked for stray writes and nothing from an earlier read passes for a result. The default
  // capacity is one sector of N 1; a caller's own must not exceed the 1024 bytes of buffer_.
  int32_t Read(int32_t track, int32_t c, int32_t h, int32_t r, int32_t n, int32_t capacity = 256) {
    std::memset(buffer_, kUntouched, sizeof buffer_);
    return image_.ReadSector(track, c, h, r, n, buffer_, capacity);
  }

  // Differs from the fill values the tests give to Filled, so a copied byte of theirs is not
  // mistaken for an untouched one.
  static constexpr uint8_t kUntouched = 0xEE;
  d88test::TempDir dir_;
  D88Image image_;
  uint8_t buffer_[1024] = {};
};

// Each array puts weight on a different byte: FF 01 is 255 + 1 * 256 = 511, and a 1 in the fourth
// byte is 1 << 24.
TEST(ByteOrder, AssemblesLittleEndianValues) {
  const uint8_t ff01[] = {0xFF, 0x01};
  const uint8_t lowByte[] = {0xFF, 0x00, 0x00, 0x00};
  const uint8_t highByte[] = {0x00, 0x00, 0x00, 0x01};
  const uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(d88::ReadLE16(ff01), 511u);
  EXPECT_EQ(d88::ReadLE32(lowByte), 255u);
  EXPECT_EQ(d88::ReadLE32(highByte), 1u << 24);
  // With all bits set, a byte widened as a signed value, or a result kept signed, would not
  // compare equal to the unsigned maximum.
  EXPECT_EQ(d88::ReadLE32(all), 0xFFFFFFFFu);
}

// Every byte of a record header has its field, so a header read and
// written again is the same sixteen bytes.
TEST(RecordHeader, FieldsLieAtTheirOffsetsAndComeBackByteForByte) {
  uint8_t stored[d88::kSectorHeaderSize];
  // Each byte gets its own value, A0 to AF, so a field read from a wrong offset or in the wrong
  // byte order shows in the number itself.
  for (int32_t k = 0; k < d88::kSectorHeaderSize; ++k) {
    stored[k] = static_cast<uint8_t>(0xA0 + k);
  }
  d88::RecordHeader header;
  d88::DecodeRecordHeader(stored, header);
  EXPECT_TRUE((header.id == d88::SectorId{0xA0, 0xA1, 0xA2, 0xA3}));
  // Bytes 4 and 5 are A4 and A5; with the low byte first they make 0xA5A4. The data size at bytes
  // 14 and 15 reads as 0xAFAE in the same way.
  EXPECT_EQ(header.sectorCount, 0xA5A4);
  EXPECT_EQ(header.density, 0xA6);
  EXPECT_EQ(header.marks.deletedData, 0xA7);
  EXPECT_EQ(header.marks.status, 0xA8);
  EXPECT_EQ(header.reserved[0], 0xA9);
  // The reserved bytes run from offset 9 to 13, between the status and the data size, so the last
  // one holds 0xA0 + 13 = 0xAD.
  EXPECT_EQ(header.reserved[d88::kRecordReservedSize - 1], 0xAD);
  EXPECT_EQ(header.dataSize, 0xAFAE);

  // Starts as zeros, which no stored byte equals, so a byte the encoder left out would fail the
  // comparison.
  uint8_t written[d88::kSectorHeaderSize] = {};
  d88::EncodeRecordHeader(header, written);
  EXPECT_TRUE(std::equal(stored, stored + d88::kSectorHeaderSize, written));
}

// The index and the media type are -1 when nothing is selected, because 0 is a valid disk index.
TEST_F(ReaderTest, NewReaderHoldsNoImage) {
  EXPECT_EQ(image_.GetDiskCount(), 0);
  EXPECT_EQ(image_.GetDiskIndex(), -1);
  EXPECT_EQ(image_.GetMediaType(), -1);
  EXPECT_STREQ(image_.GetDiskName(), "");
  EXPECT_FALSE(image_.SelectDisk(0));
  EXPECT_EQ(Read(4, 2, 0, 1, 1), 0);
}

TEST_F(ReaderTest, FilesWithoutACompleteHeaderHoldNoDisk) {
  // 687 is one byte short of the 688-byte header. Open still succeeds: a file that holds no disk
  // is an empty chain and not a failure to open.
  for (size_t size : {size_t{0}, size_t{1}, size_t{687}}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(Open(Bytes(size, 0x55)));
    EXPECT_EQ(image_.GetDiskCount(), 0);
    EXPECT_FALSE(image_.SelectDisk(0));
    image_.Close();
  }
}

TEST_F(ReaderTest, OpenFailsOnMissingFileAndDirectory) {
  EXPECT_FALSE(image_.Open((dir_.path() / "absent.d88").c_str()));
  // POSIX systems let a directory be opened for reading, so a successful open alone does not show
  // that the path is a file.
  EXPECT_FALSE(image_.Open(dir_.path().c_str()));
  EXPECT_EQ(image_.GetDiskCount(), 0);
  EXPECT_FALSE(image_.SelectDisk(0));
}

TEST_F(ReaderTest, OpenWithNullPathCloses) {
  ASSERT_TRUE(Open(OneTrackDisk()));
  ASSERT_TRUE(image_.SelectDisk(0));
  // A null path counts as success and puts the reader back in the state of a new one, the selected
  // disk included.
  EXPECT_TRUE(image_.Open(nullptr));
  EXPECT_EQ(image_.GetDiskCount(), 0);
  EXPECT_EQ(image_.GetDiskIndex(), -1);
  EXPECT_EQ(image_.GetMediaType(), -1);
  EXPECT_FALSE(image_.SelectDisk(0));
  EXPECT_EQ(Read(4, 2, 0, 1, 1), 0);
}

TEST_F(ReaderTest, ReopeningReplacesTheEarlierImage) {
  // Starts with two disks so that the count of 1 after the second Open shows the old chain was
  // dropped and not added to. No Close is needed in between.
  ASSERT_TRUE(Open(d88build::Concat({OneTrackDisk(), OneTrackDisk()})));
  ASSERT_TRUE(image_.Open(dir_.Write("second.d88", OneTrackDisk("second")).c_str()));
  EXPECT_EQ(image_.GetDiskCount(), 1);
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_STREQ(image_.GetDiskName(), "second");
}

// The next header lies at the current header's offset plus its disk size. The two disks differ in
// name, media type and sector data, so each check tells which one answered.
TEST_F(ReaderTest, ChainsDisksByTheirDiskSize) {
  const Bytes first = DiskBuilder().Name("first").MediaType(0x10).StandardTrack(4, 1).Build();
  const Bytes second = DiskBuilder().Name("second").MediaType(0x20).StandardTrack(4, 2).Build();
  // Leftover bytes fewer than a header are no disk.
  ASSERT_TRUE(Open(d88build::Concat({first, second, Bytes(687, 0)})));
  ASSERT_EQ(image_.GetDiskCount(), 2);

  ASSERT_TRUE(image_.SelectDisk(1));
  EXPECT_EQ(image_.GetDiskIndex(), 1);
  EXPECT_EQ(image_.GetMediaType(), 0x20);
  EXPECT_STREQ(image_.GetDiskName(), "second");
  // Both disks hold a sector with these identifiers. The content of disk 2 shows that the track
  // offset was taken from the start of the selected disk and not from the start of the file.
  ASSERT_EQ(Read(4, 2, 0, 3, 1), 256);
  EXPECT_EQ(Bytes(buffer_, buffer_ + 256), d88build::SectorContent(2, 4, 3));

  // Selection may go backwards along the chain.
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_EQ(image_.GetMediaType(), 0x10);
  EXPECT_STREQ(image_.GetDiskName(), "first");
}

TEST_F(ReaderTest, DiskWhoseTracksRunPastTheFileIsCounted) {
  Bytes disk = OneTrackDisk();
  // Cuts the file 100 bytes into the track while the disk size field still gives the full length.
  // The whole header is there, and that is what makes a disk count.
  disk.resize(d88build::kBuilderHeaderSize + 100);
  ASSERT_TRUE(Open(d88build::Concat({OneTrackDisk(), disk})));
  EXPECT_EQ(image_.GetDiskCount(), 2);
}

TEST_F(ReaderTest, StopsAtSixtyFourDisks) {
  const Bytes disk = DiskBuilder().Build();
  // Six more than the limit, so it is the cap and not the end of the file that stops the chain;
  // index 64 is refused although the file holds such a disk.
  std::vector<Bytes> disks(70, disk);
  ASSERT_TRUE(Open(d88build::Concat(disks)));
  EXPECT_EQ(image_.GetDiskCount(), d88::kMaxDisks);
  EXPECT_TRUE(image_.SelectDisk(63));
  EXPECT_FALSE(image_.SelectDisk(64));
}

TEST_F(ReaderTest, DiskSizeZeroFindsTheSameDiskSixtyFourTimes) {
  Bytes disk = OneTrackDisk("loop");
  // With size 0 the next header is the same header again, so the chain would never end without the
  // cap of kMaxDisks.
  d88build::PutLE32(disk, kDiskSizeField, 0);
  ASSERT_TRUE(Open(disk));
  ASSERT_EQ(image_.GetDiskCount(), d88::kMaxDisks);
  ASSERT_TRUE(image_.SelectDisk(63));
  EXPECT_STREQ(image_.GetDiskName(), "loop");
}

TEST_F(ReaderTest, DiskSizeBelowTheHeaderPointsIntoIt) {
  // Disk size 16 puts the second header at offset 16, which must hold 688
  // bytes: the first disk is 688 bytes plus its track.
  Bytes disk = OneTrackDisk("ABCDEFGHIJKLMNOPQ");
  d88build::PutLE32(disk, kDiskSizeField, 16);
  ASSERT_TRUE(Open(disk));
  // Beyond the second disk the chain follows whatever lies 16 bytes past the first header's own
  // size field, so the test asks for a minimum and not an exact count.
  ASSERT_GE(image_.GetDiskCount(), 2);
  ASSERT_TRUE(image_.SelectDisk(1));
  EXPECT_STREQ(image_.GetDiskName(), "Q");  // from byte 16 of the first header
}

TEST_F(ReaderTest, DiskSizesBeyondTheReadableRangeEndTheChain) {
  // The largest signed 32-bit value and two that would be negative if read as signed: 0xFFFFFFFF
  // would become -1 and step the chain back by a byte.
  for (uint32_t size : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    Bytes disk = OneTrackDisk();
    d88build::PutLE32(disk, kDiskSizeField, size);
    // The middle disk has the altered size. It is counted, since its own header is whole, but the
    // third disk cannot be reached through it, which gives 2.
    ASSERT_TRUE(Open(d88build::Concat({OneTrackDisk(), disk, OneTrackDisk()})));
    EXPECT_EQ(image_.GetDiskCount(), 2);
    // The disk size bounds nothing within the readable range: its track is read.
    ASSERT_TRUE(image_.SelectDisk(1));
    EXPECT_EQ(Read(4, 2, 0, 1, 1), 256);
  }
}

TEST_F(ReaderTest, RefusedSelectionLeavesNoDiskSelected) {
  ASSERT_TRUE(Open(OneTrackDisk("named")));
  // One past the last disk, and the value GetDiskIndex gives for no disk.
  for (int32_t index : {1, -1}) {
    SCOPED_TRACE(index);
    // Selected anew in each round, so that there is a selection for the refused call to clear.
    ASSERT_TRUE(image_.SelectDisk(0));
    EXPECT_FALSE(image_.SelectDisk(index));
    EXPECT_EQ(image_.GetDiskIndex(), -1);
    EXPECT_EQ(image_.GetMediaType(), -1);
    EXPECT_STREQ(image_.GetDiskName(), "");
    EXPECT_EQ(Read(4, 2, 0, 1, 1), 0);
  }
}

// A disk the chain does not reach, past one whose size is 0, is selected
// by its offset and read like any other; an offset with no whole header
// after it selects nothing.
TEST_F(ReaderTest, SelectsADiskOffTheChainByItsOffset) {
  Bytes first = OneTrackDisk("lost");
  // Size 0 makes the chain repeat the first disk, so no chain index leads to the second.
  d88build::PutLE32(first, kDiskSizeField, 0);
  const Bytes second = OneTrackDisk("found");
  ASSERT_TRUE(Open(d88build::Concat({first, second})));
  const auto offset = static_cast<int32_t>(first.size());
  ASSERT_TRUE(image_.SelectDiskAt(offset));
  // A disk selected by offset has no place in the chain, so this constant stands where the index
  // would be; GetDiskOffset tells which disk it is.
  EXPECT_EQ(image_.GetDiskIndex(), D88Image::kOffChainDisk);
  EXPECT_EQ(image_.GetDiskOffset(), offset);
  EXPECT_STREQ(image_.GetDiskName(), "found");
  EXPECT_EQ(Read(4, 2, 0, 1, 1), 256);
  // The last offset at which a whole header still fits. One further leaves 687 bytes, which is
  // refused like an offset below 0 or far past the end.
  const auto lastWhole = static_cast<int32_t>(first.size() + second.size()) - d88::kHeaderSize;
  for (int32_t refused : {-1, lastWhole + 1, 1 << 30}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(image_.SelectDiskAt(refused));
    EXPECT_EQ(image_.GetDiskIndex(), -1);
    EXPECT_STREQ(image_.GetDiskName(), "");
    EXPECT_EQ(Read(4, 2, 0, 1, 1), 0);
  }
}

TEST_F(ReaderTest, DiskNameStopsAtSixteenCharactersOrTheFirstNul) {
  const struct {
    // A std::string, because one case carries a NUL inside the name and needs its length of 5
    // given; a plain literal would end at "AB".
    std::string stored;
    const char* expected;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP"},  // byte 0x10 does not extend it
      {std::string("AB\0CD", 5), "AB"},
      {"\x83\x65\x83\x58\x83\x67", "\x83\x65\x83\x58\x83\x67"},  // bytes kept as stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_TRUE(Open(DiskBuilder().Name(c.stored).Build()));
    ASSERT_TRUE(image_.SelectDisk(0));
    EXPECT_STREQ(image_.GetDiskName(), c.expected);
  }
}

TEST_F(ReaderTest, ReadsASectorByItsIdentifiers) {
  ASSERT_TRUE(Open(OneTrackDisk()));
  ASSERT_TRUE(image_.SelectDisk(0));
  // R 16 is the last record of the track, so the walk has to step over fifteen others to reach it.
  ASSERT_EQ(Read(4, 2, 0, 16, 1), 256);
  EXPECT_EQ(Bytes(buffer_, buffer_ + 256), d88build::SectorContent(1, 4, 16));
  // The first byte past the sector must keep its fill.
  EXPECT_EQ(buffer_[256], kUntouched);
}

TEST_F(ReaderTest, RequestsThatFindNothing) {
  ASSERT_TRUE(Open(OneTrackDisk()));
  ASSERT_TRUE(image_.SelectDisk(0));
  // Each row departs from the valid request 4, 2, 0, 1, 1, 256 in one respect; the absent track
  // also changes H, to 1. Identifiers must be compared at full width: 257 and 258 have the low
  // bytes 1 and 2, and -255 has the low byte 1, so a cast to one byte would make all three match.
  const struct {
    const char* what;
    int32_t track, c, h, r, n, capacity;
  } cases[] = {
      {"track index 164", 164, 2, 0, 1, 1, 256},
      {"track index -1", -1, 2, 0, 1, 1, 256},
      {"absent track", 5, 2, 1, 1, 1, 256},
      {"sector not in the track", 4, 2, 0, 17, 1, 256},
      {"C differs", 4, 3, 0, 1, 1, 256},
      {"H differs", 4, 2, 1, 1, 1, 256},
      {"N differs", 4, 2, 0, 1, 2, 256},
      {"R above 255 matching in its low byte", 4, 2, 0, 257, 1, 256},
      {"C above 255 matching in its low byte", 4, 258, 0, 1, 1, 256},
      {"N below 0", 4, 2, 0, 1, -255, 256},
      {"capacity 0", 4, 2, 0, 1, 1, 0},
      {"capacity below 0", 4, 2, 0, 1, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.track, c.c, c.h, c.r, c.n, c.capacity), 0);
    // A request that finds nothing also writes nothing.
    EXPECT_EQ(buffer_[0], kUntouched);
  }
}

// The count must not exceed the size of bytes. The cast is there because iterator offsets are
// signed.
Bytes Prefix(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST_F(ReaderTest, CopiesNoMoreThanCapacity) {
  ASSERT_TRUE(Open(OneTrackDisk()));
  ASSERT_TRUE(image_.SelectDisk(0));
  // The result is the number of bytes copied, not the sector's stored size of 256.
  ASSERT_EQ(Read(4, 2, 0, 2, 1, 100), 100);
  EXPECT_EQ(Bytes(buffer_, buffer_ + 100), Prefix(d88build::SectorContent(1, 4, 2), 100));
  EXPECT_EQ(buffer_[100], kUntouched);
}

TEST_F(ReaderTest, CopiesTheStoredDataSizeWhateverTheSizeCode) {
  // N 1 promises 256 bytes; the record's own data size rules the copy.
  ASSERT_TRUE(Open(
      DiskBuilder()
          .AddTrack(0, {MakeSector(0, 0, 1, 1, Filled(300, 0x11)),
                        MakeSector(0, 0, 2, 1, Filled(100, 0x22)), MakeSector(0, 0, 3, 1, Bytes())})
          .Build()));
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_EQ(Read(0, 0, 0, 1, 1, 1024), 300);
  // Found only if the walk steps by the stored data size: this record starts 16 + 300 = 316 bytes
  // into the track, while a step taken from N would land at 272, inside the first sector's data.
  EXPECT_EQ(Read(0, 0, 0, 2, 1, 1024), 100);
  EXPECT_EQ(Read(0, 0, 0, 3, 1, 1024), 0);  // data size 0: as if missing
}

TEST_F(ReaderTest, TrackOffsetIsBoundedByTheDiskSize) {
  // The track's records lie where the disk size ends: an offset equal to the
  // disk size is followed, one beyond it is not.
  Bytes disk = OneTrackDisk();
  const uint32_t offset = d88build::GetLE32(disk, d88build::TrackEntryOffset(4));
  for (uint32_t diskSize : {offset, offset - 1}) {
    SCOPED_TRACE(diskSize);
    // Only the start of the track is held against the disk size. With the two equal, all 256 bytes
    // come back although they lie past the stated end of the disk.
    d88build::PutLE32(disk, kDiskSizeField, diskSize);
    ASSERT_TRUE(Open(disk));
    ASSERT_TRUE(image_.SelectDisk(0));
    EXPECT_EQ(Read(4, 2, 0, 1, 1), diskSize == offset ? 256 : 0);
  }
}

TEST_F(ReaderTest, TrackOffsetsBeyondTheReadableRangeAreAbsent) {
  for (uint32_t offset : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(offset);
    Bytes disk = OneTrackDisk();
    // The largest disk size keeps the disk size check from refusing the offset, so the result
    // depends on the range check alone.
    d88build::PutLE32(disk, kDiskSizeField, 0xFFFFFFFFu);
    d88build::PutLE32(disk, d88build::TrackEntryOffset(4), offset);
    // The disk in front gives the tested one a start above 0. Adding that start to 0x7FFFFFFF
    // overflows a signed 32-bit sum, and 0xFFFFFFF0 read as -16 would point back into the disk
    // before.
    ASSERT_TRUE(Open(d88build::Concat({OneTrackDisk(), disk})));
    ASSERT_TRUE(image_.SelectDisk(1));
    EXPECT_EQ(Read(4, 2, 0, 1, 1), 0);
  }
}

TEST_F(ReaderTest, SectorCountZeroEndsTheWalkEvenWhenItMatches) {
  std::vector<Sector> sectors = d88build::StandardSectors(4, 1);
  sectors[2].sectorCount = 0;  // R 3
  ASSERT_TRUE(Open(DiskBuilder().AddTrack(4, sectors).Build()));
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_EQ(Read(4, 2, 0, 2, 1), 256);
  // R 3 is in the track, but its count of 0 is looked at before its identifiers. R 4 is not found
  // either, because the walk ends there and does not skip the record.
  EXPECT_EQ(Read(4, 2, 0, 3, 1), 0);
  EXPECT_EQ(Read(4, 2, 0, 4, 1), 0);
}

TEST_F(ReaderTest, WalkEndsAtTheSectorCount) {
  // Track 4 holds R 1 to 16 with sector count 16; track 5 follows at once and
  // begins with a record that carries track 4's identifiers and R 17.
  ASSERT_TRUE(Open(DiskBuilder()
                       .StandardTrack(4, 1)
                       .AddTrack(5, {MakeSector(2, 0, 17, 1, Filled(256, 0x17))})
                       .Build()));
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_EQ(Read(4, 2, 0, 16, 1), 256);
  EXPECT_EQ(Read(4, 2, 0, 17, 1), 0);
  // The same record is found through its own track, so it is whole and readable; from track 4 it
  // was the count of 16 that kept the walk from reaching it.
  EXPECT_EQ(Read(5, 2, 0, 17, 1), 256);
}

TEST_F(ReaderTest, WalkEndsWhenRecordsDisagreeOnTheSectorCount) {
  // The third record says the track has 2 records: the walk is past its end.
  std::vector<Sector> sectors = d88build::StandardSectors(4, 1);
  sectors[2].sectorCount = 2;
  ASSERT_TRUE(Open(DiskBuilder().AddTrack(4, sectors).Build()));
  ASSERT_TRUE(image_.SelectDisk(0));
  // Here the identifiers are compared before the count ends the walk, so the third record is still
  // found, unlike one with count 0. R 4 is lost although the records before it gave 16.
  EXPECT_EQ(Read(4, 2, 0, 3, 1), 256);
  EXPECT_EQ(Read(4, 2, 0, 4, 1), 0);
}

TEST_F(ReaderTest, RecordNearerTheTrackStartWins) {
  // Two records with the same identifiers and different fills; the second cannot be reached by its
  // identifiers.
  ASSERT_TRUE(Open(DiskBuilder()
                       .AddTrack(0, {MakeSector(0, 0, 1, 1, Filled(256, 0xAA)),
                                     MakeSector(0, 0, 1, 1, Filled(256, 0xBB))})
                       .Build()));
  ASSERT_TRUE(image_.SelectDisk(0));
  ASSERT_EQ(Read(0, 0, 0, 1, 1), 256);
  EXPECT_EQ(buffer_[0], 0xAA);
}

TEST_F(ReaderTest, FindsTheSectorWhateverTheStoredOrder) {
  std::vector<Sector> sectors = d88build::StandardSectors(4, 1);
  // Puts R 1 last. Each sector keeps its own data, so the content check shows that the record was
  // chosen by R and not by its position.
  std::reverse(sectors.begin(), sectors.end());
  ASSERT_TRUE(Open(DiskBuilder().AddTrack(4, sectors).Build()));
  ASSERT_TRUE(image_.SelectDisk(0));
  ASSERT_EQ(Read(4, 2, 0, 1, 1), 256);
  EXPECT_EQ(Bytes(buffer_, buffer_ + 256), d88build::SectorContent(1, 4, 1));
}

TEST_F(ReaderTest, SectorCutShortByTheEndOfTheFileYieldsWhatIsThere) {
  Bytes disk = OneTrackDisk();
  // Keep the header, the first record and 100 bytes of the second's data.
  disk.resize(d88build::kBuilderHeaderSize + 2 * 16 + 256 + 100);
  ASSERT_TRUE(Open(disk));
  ASSERT_TRUE(image_.SelectDisk(0));
  EXPECT_EQ(Read(4, 2, 0, 1, 1), 256);
  // A short count is the sole sign of the cut: the record says 256 bytes, and the read returns the
  // 100 that the file holds.
  EXPECT_EQ(Read(4, 2, 0, 2, 1), 100);
  EXPECT_EQ(Read(4, 2, 0, 3, 1), 0);  // its header is not in the file
}

}  // namespace
