// One cut: what CutFile reads, writes and leaves alone.
#include "extract/cutting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/globals.h"
#include "imagebuilder/kalmidoset.h"
#include "tests/support/expectedset.h"
#include "tests/support/harness.h"

namespace {

using kalmido::CutResult;

namespace fs = std::filesystem;
using d88build::Bytes;

class CutFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<d88build::Sector> sectors = d88build::StandardSectors(76, 5);
    sectors[1].data.resize(300, 0x77);  // R 2 stores more than its 256 bytes
    const Bytes disk = d88build::DiskBuilder().AddTrack(76, sectors).Build();
    ASSERT_TRUE(g_image.Open(dir_.Write("image.d88", disk).c_str()));
    ASSERT_TRUE(g_image.SelectDisk(0));
    g_image.SetSectorRange(1, 16);
  }
  void TearDown() override { g_image.Close(); }

  std::string OutputPath() const { return (dir_.path() / "OUT").string(); }

  bool Cut(int32_t r, int32_t skip, int32_t length) {
    return CutFile(OutputPath().c_str(), 76, 38, 0, r, 1, skip, length);
  }

  static Bytes Sectors(int firstR, int count) {
    Bytes out;
    for (int r = firstR; r < firstR + count; ++r) {
      const Bytes data = d88build::SectorContent(5, 76, r);
      out.insert(out.end(), data.begin(), data.end());
    }
    return out;
  }

  d88test::TempDir dir_;
};

TEST_F(CutFileTest, WritesTheFirstChunkOfEachSector) {
  EXPECT_TRUE(Cut(1, 0, 768));
  EXPECT_EQ(d88test::ReadFile(OutputPath()), Sectors(1, 3));
  // Output files of its own: none is left open after the cut.
  static kalmido::OutputFiles outputs;
  const std::string path = OutputPath();
  const kalmido::CutRequest cut = {path.c_str(), {76, 38, 0, 1}, 1, 0, 768};
  EXPECT_EQ(kalmido::CutRequested(g_image, g_buffer, outputs, cut), CutResult::kWritten);
  EXPECT_EQ(outputs.File(), nullptr);
  EXPECT_TRUE(outputs.SyncOutputFolder());
}

TEST_F(CutFileTest, SkipDropsTheRunsFirstBytes) {
  EXPECT_TRUE(Cut(1, 256, 512));
  EXPECT_EQ(d88test::ReadFile(OutputPath()), Sectors(2, 2));
}

TEST_F(CutFileTest, RequestsThatReadNothingTouchNoFile) {
  const struct {
    const char* what;
    int32_t r, skip, length;
  } cases[] = {
      {"length 0", 1, 0, 0},
      {"first sector missing", 17, 0, 256},
      {"beyond the transfer buffer", 1, 0, kBufferSize + 1},
      {"skip and length overflowing", 1, INT32_MAX, 256},
      {"negative length", 1, 0, -256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Cut(c.r, c.skip, c.length));
    EXPECT_FALSE(fs::exists(OutputPath()));
  }
}

TEST_F(CutFileTest, WholeTransferBufferCanBeAsked) {
  // The track holds 16 sectors: the run stops there, far short of the buffer.
  EXPECT_TRUE(Cut(1, 0, kBufferSize));
  EXPECT_EQ(d88test::ReadFile(OutputPath()), Sectors(1, 16));
}

// CutFile, the seam the tests drive, steps through the range the reader
// stores; the tools' own cut of a catalogued file through the set's R 1
// to 16, whatever is stored.
TEST_F(CutFileTest, TheSeamFollowsTheStoredRangeACataloguedCutTheSets) {
  g_image.SetSectorRange(1, 9);
  EXPECT_TRUE(Cut(8, 0, 768));  // R 8, R 9, then track 77: absent
  EXPECT_EQ(d88test::ReadFile(OutputPath()), Sectors(8, 2));
  const kalmido::CutEntry entry = {76, 8, 768};
  static kalmido::OutputFiles outputs;
  EXPECT_EQ(kalmido::CutRun(g_image, g_buffer, outputs, OutputPath().c_str(), entry),
            CutResult::kWritten);
  EXPECT_EQ(d88test::ReadFile(OutputPath()), Sectors(8, 3));
}

// ExtractDisk, the seam the tool's run stands beside: every catalogued file
// of the disk is cut into the current folder, in table order, and a row
// whose first sector is missing is passed over without ending the walk.
TEST(ExtractDiskTest, CutsEveryRowItCanInTableOrder) {
  std::vector<d88build::Sector> track75 = d88build::StandardSectors(75, 11);
  track75.erase(track75.begin() + 6);  // R 7, the first sector of MUS100
  d88build::DiskBuilder disk;
  disk.AddTrack(75, track75).StandardTrack(76, 11).StandardTrack(77, 11);
  d88test::TempDir dir;
  ASSERT_TRUE(g_image.Open(dir.Write("image.d88", disk.Build()).c_str()));
  ASSERT_TRUE(g_image.SelectDisk(0));
  g_image.SetSectorRange(1, 16);
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  ::testing::internal::CaptureStdout();
  ExtractDisk(1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  fs::current_path(before);
  g_image.Close();

  std::string expected = d88test::CuttingLines(1);
  expected.erase(expected.find("cutting ... MUS100\n"), std::string("cutting ... MUS100\n").size());
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(fs::exists(dir.path() / "MUS100"));
  for (const d88test::ExpectedFile& file : d88test::kSetFiles) {
    if (file.disk == 1 && std::string(file.name) != "MUS100") {
      SCOPED_TRACE(file.name);
      EXPECT_EQ(d88test::ReadFile(dir.path() / file.name), d88test::ExpectedContent(file, 11));
    }
  }
}

}  // namespace
