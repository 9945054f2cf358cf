// A pipe is kept only to its first 256 MiB: both tools, fed an image that
// goes on as endless zeros from a generator process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "support/harness.h"

namespace {

using d88build::Bytes;
using d88test::ProcessResult;

const std::string kInfo = KALMIDO_INFO;
const std::string kExtract = KALMIDO_EXTRACT;
const std::string kMerge = KALMIDO_MERGE;
constexpr uint32_t kPastCap = 300U << 20;       // where the chain goes on, from the last disk
constexpr uint32_t kTrackPastCap = 280U << 20;  // where a catalogued track lies, likewise
constexpr int kLastDataTrack = 77;              // disk 3's MUS311

std::string Flat(std::string text) {
  for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ")) {
    text.replace(at, 3, " ");
  }
  return text;
}

// What lies past the cap: the next header of the chain; with kFile also
// disk 3's MUS311; with kBoot, the boot sector of one more disk, a header
// of junk after the set whose size puts the next header past the cap.
enum class PastCap { kChain, kFile, kBoot };

// The four disks of the set, and past the cap what `past` says.
Bytes SetGoingOn(PastCap past) {
  std::vector<Bytes> disks;
  for (int disk = 0; disk < 4; ++disk) {
    disks.push_back(d88build::SetDisk(disk, disk).Build());
  }
  size_t last = disks[0].size() + disks[1].size() + disks[2].size();
  if (past == PastCap::kBoot) {
    last += disks[3].size();
    disks.emplace_back(d88::kHeaderSize, uint8_t{0});
    d88build::PutLE32(disks.back(), d88build::TrackEntryOffset(0), kTrackPastCap);
  }
  Bytes image = d88build::Concat(disks);
  d88build::PutLE32(image, last + d88::kDiskSizeOffset, kPastCap);
  if (past == PastCap::kFile) {
    d88build::PutLE32(image, last + d88build::TrackEntryOffset(kLastDataTrack), kTrackPastCap);
  }
  return image;
}

class SpoolCapTest : public ::testing::Test {
 protected:
  // Runs the tool on the image followed by zeros without end, through a pipe.
  ProcessResult RunPiped(const std::string& tool, const std::string& operand, PastCap past) {
    const std::string image = dir_.Write("set.d88", SetGoingOn(past));
    return d88test::RunProcess(
        "/bin/sh",
        {"sh", "-c", "{ cat \"$1\"; exec cat /dev/zero; } | \"$0\" \"$2\"", tool, image, operand},
        dir_.path());
  }

  d88test::TempDir dir_;
};

constexpr const char* kCapWarning =
    "goes on past the 268435456 bytes (256 MiB) that are kept of a pipe: the rest is not read";

TEST_F(SpoolCapTest, ChainPastTheCapEndsThereAndTheSetIsRead) {
  const ProcessResult info = RunPiped(kInfo, "-", PastCap::kChain);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(Flat(info.out).find("warning: the pipe " + std::string(kCapWarning)), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("set: complete, 34 of 34 files\n"), std::string::npos) << info.out;

  const ProcessResult extract = RunPiped(kExtract, "/dev/stdin", PastCap::kChain);
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(
      extract.err,
      "standard input goes on past the 256 MiB that are kept of a pipe: the rest is not read\n");
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "MUS311").size(), 2560U);
}

TEST_F(SpoolCapTest, CataloguedFilePastTheCapIsAReadFailure) {
  const ProcessResult info = RunPiped(kInfo, "-", PastCap::kFile);
  EXPECT_EQ(info.status, 3) << info.out;
  EXPECT_NE(Flat(info.out + info.err).find("past the 256 MiB that are kept of a pipe"),
            std::string::npos)
      << info.out << info.err;

  const ProcessResult extract = RunPiped(kExtract, "/dev/stdin", PastCap::kFile);
  EXPECT_EQ(extract.status, 3);
  EXPECT_NE(extract.err.find("past the 256 MiB that are kept of a pipe\n"), std::string::npos)
      << extract.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "MUS311"));
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "MUS310").size(), 1024U);
}

// Junk past the cap changes nothing: a disk whose boot sector is not kept
// is passed over as one the file ends inside, and no read failed.
TEST_F(SpoolCapTest, BootSectorPastTheCapIsNoFailure) {
  const ProcessResult info = RunPiped(kInfo, "-", PastCap::kBoot);
  EXPECT_EQ(info.status, 0) << info.out << info.err;
  EXPECT_NE(info.out.find("set: complete, 34 of 34 files\n"), std::string::npos) << info.out;

  const ProcessResult extract = RunPiped(kExtract, "/dev/stdin", PastCap::kBoot);
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(
      extract.err,
      "standard input goes on past the 256 MiB that are kept of a pipe: the rest is not read\n");
}

// The merge reads a pipe as the checker does: the junk disk past the cap
// is passed over with the checker's warning, and the rest is merged.
TEST_F(SpoolCapTest, MergePassesOverADiskPastTheCap) {
  const std::string image = dir_.Write("set.d88", SetGoingOn(PastCap::kBoot));
  dir_.Write("other.d88", SetGoingOn(PastCap::kChain));
  const ProcessResult merge = d88test::RunProcess(
      "/bin/sh",
      {"sh", "-c", "{ cat \"$1\"; exec cat /dev/zero; } | \"$0\" -o out.d88 - other.d88", kMerge,
       image},
      dir_.path());
  EXPECT_EQ(merge.status, 0) << merge.out << merge.err;
  EXPECT_NE(Flat(merge.out).find("warning: the pipe " + std::string(kCapWarning)),
            std::string::npos)
      << merge.out;
  EXPECT_NE(merge.out.find("34 of 34 files complete\n"), std::string::npos) << merge.out;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "out.d88"));
}

}  // namespace
