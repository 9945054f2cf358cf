// Images that break the format's promises: each must end cleanly, in the
// reader and in the tool, whatever its header and records claim.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "d88/d88image.h"
#include "imagebuilder/kalmidoset.h"
#include "tests/support/harness.h"
#include "tests/support/readersweep.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::PutLE16;
using d88build::PutLE32;

const std::string kTool = KALMIDO_EXTRACT;

constexpr size_t kHeader = d88build::kBuilderHeaderSize;
constexpr size_t kRecordHeader = d88build::kBuilderRecordHeaderSize;
constexpr size_t kRecord = kRecordHeader + d88build::kStandardSectorSize;
constexpr size_t kDiskSize = d88::kDiskSizeOffset;

// Disk 1 of the set: track 0 holds the boot sector, then tracks 48 to 77.
Bytes DataDisk() { return d88build::SetDisk(1, 1).Build(); }

// Table entries count from the start of the disk; they serve as file offsets here because the disk
// stands first in its image.
size_t TrackStart(const Bytes& disk, int track) {
  return d88build::GetLE32(disk, d88build::TrackEntryOffset(track));
}

// The file offset of record k of a track.
size_t RecordAt(const Bytes& disk, int track, size_t k) {
  // Plain arithmetic on the builder's record size, so it still finds record k after a size field
  // in an earlier record was changed. A case that changes the track's table entry must call it
  // before that.
  return TrackStart(disk, track) + kRecord * k;
}

struct MalformedCase {
  const char* what;
  std::function<void(Bytes&)> mutate;
  // 64 for a size field of 0 or 100, 1 in the other cases.
  int32_t disks;  // the disk count the reader must find
};

const MalformedCase kCases[] = {
    {"disk size 0", [](Bytes& d) { PutLE32(d, kDiskSize, 0); }, 64},
    {"disk size below the header", [](Bytes& d) { PutLE32(d, kDiskSize, 100); }, 64},
    {"disk size overflowing the chain", [](Bytes& d) { PutLE32(d, kDiskSize, 0xFFFFFFFF); }, 1},
    {"disk size past the end of the file",
     [](Bytes& d) { PutLE32(d, kDiskSize, static_cast<uint32_t>(d.size() * 2)); }, 1},
    {"track offset inside the header",
     [](Bytes& d) { PutLE32(d, d88build::TrackEntryOffset(76), 0x20); }, 1},
    {"track offset pointing back at the header start",
     [](Bytes& d) { PutLE32(d, d88build::TrackEntryOffset(0), 1); }, 1},
    {"track offset below the header's end",
     [](Bytes& d) { PutLE32(d, d88build::TrackEntryOffset(75), kHeader - 8); }, 1},
    {"track offset past the end of the file",
     [](Bytes& d) {
       // The claimed disk size is raised too, so that the offset lies inside the disk by its
       // header and only the file's real length rules it out.
       PutLE32(d, kDiskSize, 0x7FFFFFFF);
       PutLE32(d, d88build::TrackEntryOffset(76), static_cast<uint32_t>(d.size() + 5));
     },
     1},
    {"track offset at 2^31",
     [](Bytes& d) {
       // The largest size the field can hold keeps this offset below the claimed end of the disk.
       PutLE32(d, kDiskSize, 0xFFFFFFFF);
       PutLE32(d, d88build::TrackEntryOffset(76), 0x80000000);
     },
     1},
    {"track offset at 2^32 - 1",
     [](Bytes& d) {
       // Here the offset equals the claimed size, both at the top of 32 bits, where adding a
       // record's length would wrap a 32-bit sum.
       PutLE32(d, kDiskSize, 0xFFFFFFFF);
       PutLE32(d, d88build::TrackEntryOffset(76), 0xFFFFFFFF);
     },
     1},
    {"sector count 0", [](Bytes& d) { PutLE16(d, RecordAt(d, 76, 0) + 4, 0); }, 1},
    {"sector count 1", [](Bytes& d) { PutLE16(d, RecordAt(d, 76, 0) + 4, 1); }, 1},
    {"sector count 65535 in every record",
     [](Bytes& d) {
       // Bytes 4 and 5 of a record header hold the sector count; all 16 records agree on the false
       // one.
       for (size_t k = 0; k < 16; ++k) PutLE16(d, RecordAt(d, 77, k) + 4, 65535);
     },
     1},
    {"data size 0", [](Bytes& d) { PutLE16(d, RecordAt(d, 76, 3) + 14, 0); }, 1},
    {"data size above 128 << N", [](Bytes& d) { PutLE16(d, RecordAt(d, 76, 3) + 14, 1000); }, 1},
    {"data size past the end of the file",
     [](Bytes& d) {
       // The last record of the last track: its data claims 65535 bytes where one standard sector
       // is left, and its count promises more records after it.
       PutLE16(d, RecordAt(d, 77, 15) + 14, 65535);
       PutLE16(d, RecordAt(d, 77, 15) + 4, 65535);
     },
     1},
    {"record header cut short", [](Bytes& d) { d.resize(RecordAt(d, 77, 2) + kRecordHeader / 2); },
     1},
    {"sector data cut short", [](Bytes& d) { d.resize(RecordAt(d, 77, 2) + kRecordHeader + 10); },
     1},
    {"C, H, R and N of 255",
     [](Bytes& d) {
       for (size_t i = 0; i < 4; ++i) d[RecordAt(d, 76, 0) + i] = 255;
     },
     1},
};

// Files the tool may leave: whole sectors, none above the longest file.
void ExpectSaneOutputs(const fs::path& dir) {
  // An empty folder passes, and so does an empty file, as 0 is a multiple of 256. The longest size
  // allowed, 7424, is 29 sectors of 256 bytes.
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_LE(entry.file_size(), 7424u);
    EXPECT_EQ(entry.file_size() % 256, 0u);
  }
}

class MalformedTest : public ::testing::Test {
 protected:
  // Opening must succeed even for a damaged image; what its fields claim is put to the test by the
  // sweep.
  d88test::Sweep SweepOf(const Bytes& image) {
    d88::D88Image reader;
    EXPECT_TRUE(reader.Open(dir_.Write("image.d88", image).c_str()));
    return d88test::SweepImage(reader);
  }

  // Runs the tool in a folder of its own below dir_, so that image.d88 is not among the files
  // measured. An empty diskNo leaves the argument out.
  void RunTool(const Bytes& image, const std::string& diskNo) {
    const fs::path work = dir_.path() / ("work" + diskNo);
    // Files left by the case before would otherwise be measured as this run's output.
    fs::remove_all(work);
    fs::create_directory(work);
    std::vector<std::string> args = {kTool, dir_.Write("image.d88", image)};
    if (!diskNo.empty()) {
      args.push_back(diskNo);
    }
    const d88test::ProcessResult result = d88test::RunProcess(kTool, args, work);
    EXPECT_EQ(result.status, 0) << result.err;
    ExpectSaneOutputs(work);
  }

  d88test::TempDir dir_;
};

TEST_F(MalformedTest, EveryCaseEndsCleanly) {
  for (const MalformedCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since mutate changes it in place and finds its records through the
    // intact track table.
    Bytes image = DataDisk();
    c.mutate(image);
    const d88test::Sweep sweep = SweepOf(image);
    EXPECT_TRUE(sweep.withinBounds);
    EXPECT_EQ(sweep.disks, c.disks);
    RunTool(image, "");
    RunTool(image, "1");
  }
}

TEST_F(MalformedTest, HeaderCutAtEveryOffsetIsNoDisk) {
  const Bytes first = d88build::SetDisk(0, 1).Build();
  const Bytes second = DataDisk();
  // At cut 0 the first disk stands alone; at the last cut the second header lacks one byte. The
  // count must stay 1 throughout.
  for (size_t cut = 0; cut < kHeader; ++cut) {
    SCOPED_TRACE(cut);
    Bytes image = first;
    image.insert(image.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(cut));
    const d88test::Sweep sweep = SweepOf(image);
    EXPECT_TRUE(sweep.withinBounds);
    EXPECT_EQ(sweep.disks, 1);
  }
}

TEST_F(MalformedTest, ImageCutAtEveryRecordBoundaryOfATrack) {
  // The image ends inside track 76, at every offset of its first records.
  const Bytes disk = DataDisk();
  const size_t start = TrackStart(disk, 76);
  // The first cut leaves track 76 no bytes at all, and the + 1 lets the last one fall exactly at
  // the end of its second record.
  for (size_t cut = start; cut < start + 2 * kRecord + 1; ++cut) {
    SCOPED_TRACE(cut);
    const Bytes image(disk.begin(), disk.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_TRUE(SweepOf(image).withinBounds);
  }
}

}  // namespace
