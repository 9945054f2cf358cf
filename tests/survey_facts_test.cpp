// What kalmido-info gathers of a disk, read from images built in memory.
#include "survey/facts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using kalmido::BootState;
using kalmido::DiskFacts;
using kalmido::FileState;

// Disk 1 whose track 75 lacks R 7 (MUS100 missing) and track 76 R 3
// (MUS101 breaks off after 8 sectors).
Bytes DamagedDisk1() {
  std::vector<d88build::Sector> track75 = d88build::StandardSectors(75, 3);
  // R counts from 1, so index 6 is R 7; likewise index 2 is R 3 on track 76.
  track75.erase(track75.begin() + 6);
  std::vector<d88build::Sector> track76 = d88build::StandardSectors(76, 3);
  track76.erase(track76.begin() + 2);
  DiskBuilder disk;
  // The sum alone has to identify this disk: the case expects kSum and disk 1.
  disk.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
  // Tracks 75 and 76 still count as present with a sector gone. With tracks 0 and 77 they make the
  // 4 that the case expects.
  return disk.AddTrack(75, track75).AddTrack(76, track76).StandardTrack(77, 3).Build();
}

// A system boot sector cut to 100 bytes. What is left comes from a system disk, yet the case
// expects kShort and no recognition.
Bytes ShortBoot() {
  Bytes boot = d88build::SystemBootSector();
  boot.resize(100);
  return DiskBuilder().AddTrack(0, {d88build::BootRecord(boot)}).Build();
}

struct FileExpectation {
  const char* name;
  FileState state;
  // Bytes readable before the first gap: MUS101 breaks off after 8 sectors of 256 bytes, hence
  // 2048.
  int32_t found;
  int32_t unreadableTrack;  // of the first unreadable sector, when not complete
  int32_t unreadableR;
};

struct Case {
  const char* what;
  Bytes image;
  BootState boot;
  // 0 is the system disk, so a disk that is not recognised needs kNotRecognised here.
  int32_t recognisedAs;
  int32_t presentTracks;
  // Only these are compared, from index 0 on; further files in the facts do not fail the case, and
  // an empty list checks none.
  std::vector<FileExpectation> files;  // the first few, in order
};

TEST(GatherDisk, FactsOfEachKindOfDisk) {
  const Case cases[] = {
      {"system disk",
       d88build::SetDisk(0, 1).Build(),
       BootState::kSignature,
       0,
       31,
       {{"DEMO", FileState::kComplete, 4096, 0, 0}}},
      {"damaged disk 1",
       DamagedDisk1(),
       BootState::kSum,
       1,
       4,
       {{"MUS100", FileState::kMissing, 0, 75, 7},
        {"MUS101", FileState::kPartial, 2048, 76, 3},
        {"MUS102", FileState::kComplete, 1280, 0, 0}}},
      {"unknown sum",
       DiskBuilder().AddTrack(0, {d88build::BootRecord(Bytes(256, 1))}).Build(),
       BootState::kSum,
       kalmido::kNotRecognised,
       1,
       {}},
      {"no boot sector",
       DiskBuilder().StandardTrack(76, 2).Build(),
       BootState::kMissing,
       kalmido::kNotRecognised,
       1,
       {}},
      {"short boot sector", ShortBoot(), BootState::kShort, kalmido::kNotRecognised, 1, {}},
  };
  // Shared by all cases, so a disk's facts must not depend on what an earlier one left in it.
  static kalmido::TransferBuffer buffer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // fmemopen takes a pointer to non-const memory and the case is const, hence the copy. It must
    // outlive the stream, which reads it in place.
    Bytes bytes = c.image;
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    d88::D88Image image;
    ASSERT_TRUE(image.OpenStream(stream));
    DiskFacts facts;
    kalmido::GatherDisk(image, buffer, 0, facts);
    // Each image holds a single disk, so the disk's size is that of the whole image.
    EXPECT_EQ(facts.size, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(facts.boot, c.boot);
    EXPECT_EQ(facts.recognisedAs, c.recognisedAs);
    EXPECT_EQ(facts.tracks.presentTracks, c.presentTracks);
    EXPECT_FALSE(facts.readFailed);
    // Fatal, because the loop below would otherwise read entries beyond fileCount.
    ASSERT_GE(facts.fileCount, static_cast<int32_t>(c.files.size()));
    for (size_t j = 0; j < c.files.size(); ++j) {
      const FileExpectation& want = c.files[j];
      const kalmido::FileFacts& got = facts.files[j];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(std::string(got.name), want.name);
      EXPECT_EQ(got.State(), want.state);
      EXPECT_EQ(got.foundBytes, want.found);
      // A complete file has no unreadable sector whose address could be asked for.
      if (want.state != FileState::kComplete) {
        EXPECT_EQ(got.SectorAddressAt(got.firstUnreadable).track, want.unreadableTrack);
        EXPECT_EQ(got.SectorAddressAt(got.firstUnreadable).r, want.unreadableR);
      }
    }
    // The stream belongs to the test: the image lets go of it first, then the test closes it.
    image.Close();
    std::fclose(stream);
  }
}

}  // namespace
