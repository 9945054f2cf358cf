// The reader walks each track once and answers its lookups from what the
// walk kept. Checked against a plain walk of the image's bytes, written
// out here, over random tracks: shuffled and repeated identifiers, records
// that disagree on the sector count or carry 0, odd data sizes, images cut
// short at any byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "d88/d88image.h"
#include "imagebuilder/d88builder.h"

namespace {

using d88build::Bytes;

// The offset of the first record from the track's start that the walk
// reaches with the identifier, as the format says; 0 when there is none.
size_t PlainPosition(const Bytes& image, uint32_t trackOffset, int c, int h, int r, int n) {
  const uint32_t diskSize = d88build::GetLE32(image, d88::kDiskSizeOffset);
  if (trackOffset == 0 || trackOffset > diskSize) {
    return 0;
  }
  size_t position = trackOffset;
  for (int k = 0; position + d88::kSectorHeaderSize <= image.size(); ++k) {
    const uint8_t* record = image.data() + position;
    const int count = record[4] | record[5] << 8;
    const int dataSize = record[14] | record[15] << 8;
    if (count == 0) {
      return 0;
    }
    if (record[0] == c && record[1] == h && record[2] == r && record[3] == n) {
      return position;
    }
    if (k >= count - 1) {
      return 0;
    }
    position += d88::kSectorHeaderSize + static_cast<size_t>(dataSize);
  }
  return 0;
}

// The data that record yields, or nothing.
Bytes PlainLookup(const Bytes& image, uint32_t trackOffset, int c, int h, int r, int n,
                  int capacity) {
  const size_t position = PlainPosition(image, trackOffset, c, h, r, n);
  if (position == 0) {
    return {};
  }
  const uint8_t* record = image.data() + position;
  const int dataSize = record[14] | record[15] << 8;
  const size_t data = position + d88::kSectorHeaderSize;
  const size_t length =
      std::min({static_cast<size_t>(dataSize), static_cast<size_t>(capacity), image.size() - data});
  return Bytes(image.begin() + static_cast<long>(data),
               image.begin() + static_cast<long>(data + length));
}

// What a plain walk of the track meets: its records, the first record's
// sector count and the first count that differs from it.
d88::TrackShape PlainShape(const Bytes& image, uint32_t trackOffset) {
  d88::TrackShape shape;
  const uint32_t diskSize = d88build::GetLE32(image, d88::kDiskSizeOffset);
  if (trackOffset == 0 || trackOffset > diskSize) {
    return shape;
  }
  size_t position = trackOffset;
  for (int k = 0; position + d88::kSectorHeaderSize <= image.size(); ++k) {
    const uint8_t* record = image.data() + position;
    const int count = record[4] | record[5] << 8;
    if (count == 0) {
      break;
    }
    if (k == 0) {
      shape.sectorCount = count;
    } else if (shape.otherSectorCount == 0 && count != shape.sectorCount) {
      shape.otherSectorCount = count;
    }
    ++shape.records;
    if (k >= count - 1) {
      break;
    }
    position += d88::kSectorHeaderSize + static_cast<size_t>(record[14] | record[15] << 8);
  }
  return shape;
}

std::vector<d88build::Sector> RandomTrack(std::mt19937& random) {
  std::vector<d88build::Sector> sectors(1 + random() % 40);
  const bool agree = random() % 2 == 0;
  for (d88build::Sector& sector : sectors) {
    sector.c = static_cast<uint8_t>(random() % 2);
    sector.h = static_cast<uint8_t>(random() % 2);
    sector.r = static_cast<uint8_t>(1 + random() % 6);
    sector.n = static_cast<uint8_t>(random() % 2);
    sector.data = Bytes(random() % 5 == 0 ? random() % 300 : 256);
    std::generate(sector.data.begin(), sector.data.end(),
                  [&] { return static_cast<uint8_t>(random()); });
    if (!agree) {
      sector.sectorCount = static_cast<int>(random() % 45);
    }
  }
  return sectors;
}

// Four random tracks, the image cut short at a random byte one time in three.
Bytes RandomImage(std::mt19937& random) {
  d88build::DiskBuilder builder;
  for (int track = 0; track < 4; ++track) {
    builder.AddTrack(track, RandomTrack(random));
  }
  Bytes image = builder.Build();
  if (random() % 3 == 0) {
    image.resize(d88::kHeaderSize + random() % (image.size() - d88::kHeaderSize));
  }
  return image;
}

// Calls check(image, reader) on 300 random images, each read from memory
// with its disk selected.
template <typename Check>
void OnRandomImages(unsigned seed, Check&& check) {
  std::mt19937 random(seed);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes image = RandomImage(random);
    std::FILE* stream = fmemopen(image.data(), image.size(), "rb");
    ASSERT_NE(stream, nullptr);
    d88::D88Image reader;
    ASSERT_TRUE(reader.OpenStream(stream));
    ASSERT_TRUE(reader.SelectDisk(0));
    check(image, reader, random);
    reader.Close();
    std::fclose(stream);
  }
}

TEST(TrackWalk, LookupsMatchAPlainWalk) {
  static uint8_t buffer[512];
  OnRandomImages(2026, [](const Bytes& image, d88::D88Image& reader, std::mt19937& random) {
    // Lookups in random order across the tracks, each asked more than once.
    for (int lookup = 0; lookup < 200; ++lookup) {
      const int track = static_cast<int>(random() % 4);
      const int c = static_cast<int>(random() % 2);
      const int h = static_cast<int>(random() % 2);
      const int r = static_cast<int>(1 + random() % 7);
      const int n = static_cast<int>(random() % 2);
      const int capacity = random() % 4 == 0 ? static_cast<int>(random() % 300) : 256;
      const Bytes expected = PlainLookup(
          image, d88build::GetLE32(image, d88build::TrackEntryOffset(track)), c, h, r, n, capacity);
      const int32_t got = reader.ReadSector(track, c, h, r, n, buffer, capacity);
      ASSERT_EQ(got, static_cast<int32_t>(expected.size()))
          << "track " << track << " " << c << "/" << h << "/" << r << "/" << n;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer));
    }
    EXPECT_FALSE(reader.HasReadError());
  });
}

// InspectTrack tells what the walk that lookups use met, whether or not
// the track was walked for a lookup just before.
TEST(TrackWalk, ShapesMatchAPlainWalk) {
  static uint8_t buffer[512];
  OnRandomImages(1926, [](const Bytes& image, d88::D88Image& reader, std::mt19937& random) {
    for (int ask = 0; ask < 12; ++ask) {
      const int track = static_cast<int>(random() % 5);
      if (random() % 2 == 0) {
        reader.ReadSector(track, 0, 0, 1, 1, buffer, sizeof buffer);
      }
      const d88::TrackShape want =
          PlainShape(image, d88build::GetLE32(image, d88build::TrackEntryOffset(track)));
      d88::TrackShape got;
      EXPECT_EQ(reader.InspectTrack(track, got), track < 4);
      EXPECT_EQ(got.records, want.records) << "track " << track;
      EXPECT_EQ(got.sectorCount, want.sectorCount) << "track " << track;
      EXPECT_EQ(got.otherSectorCount, want.otherSectorCount) << "track " << track;
    }
  });
}

// One chain of records laid end to end, its records' starts in offsets.
Bytes ChainImage(std::mt19937& random, std::vector<uint32_t>& offsets) {
  Bytes image(d88::kHeaderSize, 0);
  const int records = 50 + static_cast<int>(random() % 400);
  const int longCount = 20 + static_cast<int>(random() % 500);
  for (int k = 0; k < records; ++k) {
    offsets.push_back(static_cast<uint32_t>(image.size()));
    Bytes record(d88::kSectorHeaderSize + random() % 40, 0);
    for (size_t i = 0; i < 4; ++i) {
      record[i] = static_cast<uint8_t>(random() % 3);
    }
    // Mostly one count, so that walks pass runs of it and often end by it.
    const int choice = static_cast<int>(random() % 20);
    const int count = choice == 0 ? 0 : choice < 4 ? static_cast<int>(random() % 300) : longCount;
    d88build::PutLE16(record, d88::kRecordSectorCountOffset, static_cast<uint16_t>(count));
    d88build::PutLE16(record, d88::kRecordDataSizeOffset,
                      static_cast<uint16_t>(record.size() - d88::kSectorHeaderSize));
    image.insert(image.end(), record.begin(), record.end());
  }
  return image;
}

// Every track enters the same chain at a record of its own (or the same
// record as another), so walks meet what earlier walks read: each is
// answered as a walk of its own would be.
TEST(TrackWalk, WalksThatEnterOneChainMatchAPlainWalk) {
  static uint8_t buffer[64];
  std::mt19937 random(1188);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint32_t> offsets;
    Bytes image = ChainImage(random, offsets);
    for (int track = 0; track < d88::kTrackCount; ++track) {
      d88build::PutLE32(image, d88build::TrackEntryOffset(track),
                        offsets[random() % offsets.size()]);
    }
    d88build::PutLE32(image, d88::kDiskSizeOffset, static_cast<uint32_t>(image.size()));
    std::FILE* stream = fmemopen(image.data(), image.size(), "rb");
    ASSERT_NE(stream, nullptr);
    d88::D88Image reader;
    ASSERT_TRUE(reader.OpenStream(stream));
    ASSERT_TRUE(reader.SelectDisk(0));
    for (int ask = 0; ask < 300; ++ask) {
      const int track = static_cast<int>(random() % d88::kTrackCount);
      const uint32_t start = d88build::GetLE32(image, d88build::TrackEntryOffset(track));
      if (random() % 2 == 0) {
        const d88::TrackShape want = PlainShape(image, start);
        d88::TrackShape got;
        reader.InspectTrack(track, got);
        ASSERT_EQ(got.records, want.records) << "track " << track;
        ASSERT_EQ(got.sectorCount, want.sectorCount) << "track " << track;
        ASSERT_EQ(got.otherSectorCount, want.otherSectorCount) << "track " << track;
        continue;
      }
      const int c = static_cast<int>(random() % 3);
      const int h = static_cast<int>(random() % 3);
      const int r = static_cast<int>(random() % 3);
      const int n = static_cast<int>(random() % 3);
      const Bytes expected = PlainLookup(image, start, c, h, r, n, sizeof buffer);
      ASSERT_EQ(reader.ReadSector(track, c, h, r, n, buffer, sizeof buffer),
                static_cast<int32_t>(expected.size()))
          << "track " << track << " " << c << "/" << h << "/" << r << "/" << n;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer));
    }
    reader.Close();
    std::fclose(stream);
  }
}

// Chains that together hold more records than the reader keeps: the walks
// that find it full start again, and every walk still ends where it should.
TEST(TrackWalk, ChainsBeyondWhatTheReaderKeepsMatchAPlainWalk) {
  static uint8_t buffer[16];
  constexpr int kChains = 4;
  constexpr int kChainRecords = 50000;
  Bytes image(d88::kHeaderSize, 0);
  for (int chain = 0; chain < kChains; ++chain) {
    d88build::PutLE32(image, d88build::TrackEntryOffset(chain),
                      static_cast<uint32_t>(image.size()));
    d88build::PutLE32(image, d88build::TrackEntryOffset(kChains + chain),
                      static_cast<uint32_t>(image.size() + d88::kSectorHeaderSize * 777));
    for (int k = 0; k < kChainRecords; ++k) {
      Bytes record(d88::kSectorHeaderSize, 0);
      record[0] = static_cast<uint8_t>(chain);
      record[2] = static_cast<uint8_t>(k % 251);
      // The last record ends the chain before the next one starts.
      d88build::PutLE16(record, d88::kRecordSectorCountOffset,
                        static_cast<uint16_t>(k + 1 < kChainRecords ? 65535 : k + 1));
      image.insert(image.end(), record.begin(), record.end());
    }
  }
  d88build::PutLE32(image, d88::kDiskSizeOffset, static_cast<uint32_t>(image.size()));
  std::FILE* stream = fmemopen(image.data(), image.size(), "rb");
  ASSERT_NE(stream, nullptr);
  d88::D88Image reader;
  ASSERT_TRUE(reader.OpenStream(stream));
  ASSERT_TRUE(reader.SelectDisk(0));
  const int order[] = {0, 1, 2, 3, 4, 0, 5, 6, 1, 7, 3, 2};
  for (const int track : order) {
    SCOPED_TRACE(track);
    const uint32_t start = d88build::GetLE32(image, d88build::TrackEntryOffset(track));
    const d88::TrackShape want = PlainShape(image, start);
    d88::TrackShape got;
    ASSERT_TRUE(reader.InspectTrack(track, got));
    EXPECT_EQ(got.records, want.records);
    const int chain = track % kChains;
    const Bytes expected = PlainLookup(image, start, chain, 0, 250, 0, sizeof buffer);
    EXPECT_EQ(reader.ReadSector(track, chain, 0, 250, 0, buffer, sizeof buffer),
              static_cast<int32_t>(expected.size()));
    EXPECT_EQ(reader.ReadSector(track, chain, 0, 251, 0, buffer, sizeof buffer), 0);
  }
  EXPECT_FALSE(reader.HasReadError());
  reader.Close();
  std::fclose(stream);
}

// Records in a row that differ in nothing a lookup reads but their data:
// the reader keeps them as one, and must answer each walk, lookup and
// listing as it would separate records. Each group of a layout is that
// many records laid end to end, with one header; each record's data
// differ from every other's.
struct RecordGroup {
  int records;
  uint8_t r;
  int sectorCount;
  int dataSize;
  uint8_t status;
  bool ownDensity;  // each record its own density byte: still one header to a lookup
};

struct RepeatLayout {
  const char* name;
  std::vector<RecordGroup> groups;
  std::vector<int> starts;  // the record each track starts at
  int cutAt;                // bytes of the records kept; 0 keeps them all
};

const RepeatLayout kRepeatLayouts[] = {
    {"one long run", {{3000, 0, 65535, 0, 0, false}}, {0, 1, 255, 256, 2999}, 0},
    {"a walk ends inside the run", {{400, 0, 50, 0, 0, false}}, {0, 10, 349, 351}, 0},
    {"broken by an identifier",
     {{300, 0, 65535, 0, 0, false}, {1, 1, 65535, 0, 0, false}, {300, 0, 65535, 0, 0, false}},
     {0, 299, 300, 301, 450},
     0},
    {"broken by a mark",
     {{300, 2, 900, 8, 0, false}, {1, 2, 900, 8, 0xB0, false}, {300, 2, 900, 8, 0, false}},
     {5, 300, 0, 302},
     0},
    {"broken by a size",
     {{300, 2, 900, 8, 0, false}, {1, 2, 900, 9, 0, false}, {300, 2, 900, 8, 0, false}},
     {0, 301, 299},
     0},
    {"large records", {{200, 3, 65535, 5000, 0, true}}, {0, 1, 150, 199}, 0},
    {"runs in turn",
     {{2, 1, 700, 0, 0, false},
      {2, 2, 700, 0, 0, false},
      {2, 1, 700, 0, 0, false},
      {2, 2, 700, 0, 0, false},
      {300, 3, 700, 0, 0, false}},
     {0, 1, 3, 7, 100},
     0},
    {"a sector count of 0 ends it",
     {{100, 0, 65535, 0, 0, false}, {5, 0, 0, 0, 0, false}},
     {0, 50, 100, 102},
     0},
    {"cut short inside the run", {{2000, 0, 65535, 4, 0, false}}, {0, 700, 1999}, 17000},
};

// The layout's image: its records after the header, each track starting at
// its record, and the record offsets in offsets.
Bytes RepeatImage(const RepeatLayout& layout, std::vector<uint32_t>& offsets) {
  Bytes image(d88::kHeaderSize, 0);
  uint8_t fill = 0;
  for (const RecordGroup& group : layout.groups) {
    for (int k = 0; k < group.records; ++k) {
      offsets.push_back(static_cast<uint32_t>(image.size()));
      Bytes record(d88::kSectorHeaderSize + static_cast<size_t>(group.dataSize), 0);
      record[d88::kRecordSectorOffset] = group.r;
      record[d88::kRecordStatusOffset] = group.status;
      record[d88::kRecordDensityOffset] =
          group.ownDensity ? static_cast<uint8_t>(k) : d88::kDoubleDensity;
      d88build::PutLE16(record, d88::kRecordSectorCountOffset,
                        static_cast<uint16_t>(group.sectorCount));
      d88build::PutLE16(record, d88::kRecordDataSizeOffset, static_cast<uint16_t>(group.dataSize));
      for (size_t i = d88::kSectorHeaderSize; i < record.size(); ++i) {
        record[i] = ++fill;
      }
      image.insert(image.end(), record.begin(), record.end());
    }
  }
  d88build::PutLE32(image, d88::kDiskSizeOffset, static_cast<uint32_t>(image.size()));
  for (size_t track = 0; track < layout.starts.size(); ++track) {
    d88build::PutLE32(image, d88build::TrackEntryOffset(static_cast<int>(track)),
                      offsets[static_cast<size_t>(layout.starts[track])]);
  }
  if (layout.cutAt > 0) {
    image.resize(d88::kHeaderSize + static_cast<size_t>(layout.cutAt));
  }
  return image;
}

// The identifiers a plain walk of the track meets, 4 bytes each.
Bytes PlainIds(const Bytes& image, uint32_t trackOffset) {
  Bytes ids;
  const d88::TrackShape shape = PlainShape(image, trackOffset);
  size_t position = trackOffset;
  for (int k = 0; k < shape.records; ++k) {
    ids.insert(ids.end(), image.begin() + static_cast<long>(position),
               image.begin() + static_cast<long>(position) + d88::kSectorIdSize);
    const uint8_t* record = image.data() + position;
    position += d88::kSectorHeaderSize + static_cast<size_t>(record[14] | record[15] << 8);
  }
  return ids;
}

// Every track of the layout walked, looked up and listed, in the tracks'
// order and then backwards (so that walks enter runs that later walks
// read on from, and runs that earlier walks read), against a plain walk.
TEST(TrackWalk, RecordsThatRepeatAnswerAsSeparateRecords) {
  static uint8_t buffer[8192];
  static uint8_t ids[4 * 65536];
  for (const RepeatLayout& layout : kRepeatLayouts) {
    for (const bool backwards : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (backwards ? ", backwards" : ""));
      std::vector<uint32_t> offsets;
      Bytes image = RepeatImage(layout, offsets);
      std::FILE* stream = fmemopen(image.data(), image.size(), "rb");
      ASSERT_NE(stream, nullptr);
      d88::D88Image reader;
      ASSERT_TRUE(reader.OpenStream(stream));
      ASSERT_TRUE(reader.SelectDisk(0));
      const int tracks = static_cast<int>(layout.starts.size());
      for (int step = 0; step < tracks; ++step) {
        const int track = backwards ? tracks - 1 - step : step;
        SCOPED_TRACE(track);
        const uint32_t start = d88build::GetLE32(image, d88build::TrackEntryOffset(track));
        d88::TrackShape got;
        ASSERT_TRUE(reader.InspectTrack(track, got));
        const d88::TrackShape want = PlainShape(image, start);
        EXPECT_EQ(got.records, want.records);
        EXPECT_EQ(got.sectorCount, want.sectorCount);
        EXPECT_EQ(got.otherSectorCount, want.otherSectorCount);
        for (const int r : {0, 1, 2, 3, 4}) {
          const Bytes expected = PlainLookup(image, start, 0, 0, r, 0, sizeof buffer);
          ASSERT_EQ(reader.ReadSector(track, 0, 0, r, 0, buffer, sizeof buffer),
                    static_cast<int32_t>(expected.size()))
              << "R " << r;
          EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer)) << "R " << r;
          // The record's own header bytes, where repeats differ in a byte
          // that no lookup reads.
          const size_t position = PlainPosition(image, start, 0, 0, r, 0);
          d88::RecordHeader header;
          ASSERT_EQ(reader.ReadRecordHeader(d88::SectorAddress{track, 0, 0, r}, 0, header),
                    position != 0);
          if (position != 0) {
            EXPECT_EQ(header.density, image[position + d88::kRecordDensityOffset]) << "R " << r;
          }
        }
        const Bytes listed = PlainIds(image, start);
        ASSERT_EQ(reader.ReadSectorIds(track, ids, sizeof ids),
                  static_cast<int32_t>(listed.size()));
        EXPECT_TRUE(std::equal(listed.begin(), listed.end(), ids));
      }
      EXPECT_FALSE(reader.HasReadError());
      reader.Close();
      std::fclose(stream);
    }
  }
}

}  // namespace
