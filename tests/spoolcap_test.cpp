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
constexpr uint32_t kPastCap = 300U << 20;       // where the chain goes on, from the last disk
constexpr uint32_t kTrackPastCap = 280U << 20;  // where a catalogued track lies, likewise
constexpr int kLastDataTrack = 77;              // disk 3's MUS311

std::string Flat(std::string text) {
  for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ")) {
    text.replace(at, 3, " ");
  }
  return text;
}

// The four disks of the set, the last one claiming a disk size that puts
// the next header past the cap; with trackPastCap, its MUS311 lies there too.
Bytes SetGoingOn(bool trackPastCap) {
  std::vector<Bytes> disks;
  for (int disk = 0; disk < 4; ++disk) {
    disks.push_back(d88build::SetDisk(disk, disk).Build());
  }
  const size_t last = disks[0].size() + disks[1].size() + disks[2].size();
  Bytes image = d88build::Concat(disks);
  d88build::PutLE32(image, last + d88::kDiskSizeOffset, kPastCap);
  if (trackPastCap) {
    d88build::PutLE32(image, last + d88build::TrackEntryOffset(kLastDataTrack), kTrackPastCap);
  }
  return image;
}

class SpoolCapTest : public ::testing::Test {
 protected:
  // Runs the tool on the image followed by zeros without end, through a pipe.
  ProcessResult RunPiped(const std::string& tool, const std::string& operand, bool trackPastCap) {
    const std::string image = dir_.Write("set.d88", SetGoingOn(trackPastCap));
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
  const ProcessResult info = RunPiped(kInfo, "-", false);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(Flat(info.out).find("warning: the pipe " + std::string(kCapWarning)), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("set: complete, 34 of 34 files\n"), std::string::npos) << info.out;

  const ProcessResult extract = RunPiped(kExtract, "/dev/stdin", false);
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(
      extract.err,
      "standard input goes on past the 256 MiB that are kept of a pipe: the rest is not read\n");
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "MUS311").size(), 2560U);
}

TEST_F(SpoolCapTest, CataloguedFilePastTheCapIsAReadFailure) {
  const ProcessResult info = RunPiped(kInfo, "-", true);
  EXPECT_EQ(info.status, 3) << info.out;
  EXPECT_NE(Flat(info.out + info.err).find("past the 256 MiB that are kept of a pipe"),
            std::string::npos)
      << info.out << info.err;

  const ProcessResult extract = RunPiped(kExtract, "/dev/stdin", true);
  EXPECT_EQ(extract.status, 3);
  EXPECT_NE(extract.err.find("past the 256 MiB that are kept of a pipe\n"), std::string::npos)
      << extract.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "MUS311"));
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "MUS310").size(), 1024U);
}

}  // namespace
