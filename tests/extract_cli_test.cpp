// The extraction tool as its users meet it: the real executable, run in a
// private directory on generated images, judged by its exit status, the
// bytes of its standard output and error, and the files it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/expectedset.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::SetDisk;
using d88test::ProcessResult;

// Serves as both the program to start and the args[0] handed to it, which is why the usage and
// help texts expected below contain this same path.
const std::string kTool = KALMIDO_EXTRACT;

const std::string kOpenError = d88test::kOpenErrorText;
using d88test::CuttingLines;
using d88test::DiskOutput;
using d88test::ExpectedContent;
using d88test::ExpectedFile;
using d88test::kSetFiles;
using d88test::Recognised;

// Returns bare names, of subdirectories as well as files. A directory is iterated in no specified
// order, so the names are sorted to let a test compare them with a fixed list.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a fresh temporary directory with an empty work directory inside it. The tool
// runs in the inner one while images are written to the outer one, so whatever FilesIn(work_)
// finds was left by the tool or put there by the test itself.
class ToolTest : public ::testing::Test {
 protected:
  // The constructor body runs after the member initialisers, so dir_ exists and work_ already
  // holds its path here.
  ToolTest() { fs::create_directory(work_); }

  // Writes the image beside the work directory and runs the tool in it.
  ProcessResult RunOn(const Bytes& image, std::vector<std::string> extra = {}) {
    const std::string path = dir_.Write("image.d88", image);
    std::vector<std::string> args = {kTool, path};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // The arguments are the complete list, program name first; a test that leaves out kTool would
  // shift every argument by one.
  ProcessResult Run(const std::vector<std::string>& args) {
    return d88test::RunProcess(kTool, args, work_);
  }

  // Checks that every file of `disk` holds the sectors of `seed`.
  void ExpectDiskFiles(int disk, int seed) {
    // Only the files of `disk` are compared. Files of other disks, or unexpected extra ones, go
    // unnoticed here, so tests that care also check the directory listing or the output.
    for (const ExpectedFile& file : kSetFiles) {
      if (file.disk == disk) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(d88test::ReadFile(work_ / file.name), ExpectedContent(file, seed));
      }
    }
  }

  // Builds each disk and joins the images in list order, so a disk's place in the list is its
  // position in the image file.
  static Bytes Chain(std::initializer_list<DiskBuilder> disks) {
    std::vector<Bytes> built;
    for (const DiskBuilder& disk : disks) {
      built.push_back(disk.Build());
    }
    return d88build::Concat(built);
  }

  // Must stay declared before work_: members are initialised in declaration order, and work_ is
  // computed from dir_.path().
  d88test::TempDir dir_;
  const fs::path work_ = dir_.path() / "work";
};

TEST_F(ToolTest, BadCommandLinesPrintUsage) {
  // The image named in these cases does not exist, yet usage is expected and not the open error:
  // the arguments have to be judged before the image is opened. "4" and "/" lie just outside the
  // accepted digits, '/' being the character right before '0'.
  const std::string usage = "Usage: " + kTool + " [d88file] (DiskNo.)\n";
  const std::string absent = (dir_.path() / "absent.d88").string();
  const std::vector<std::vector<std::string>> cases = {
      {kTool},
      {kTool, absent, "1", "extra"},
      {kTool, absent, "4"},
      {kTool, absent, "a"},
      {kTool, absent, "-1"},
      {kTool, absent, "/"},
      {kTool, absent, ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() > 2 ? "DiskNo '" + args[2] + "'" : "argument count");
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, usage);
  }
  // Checked once after the loop, since all the cases share one work directory and none may leave a
  // file in it.
  EXPECT_TRUE(FilesIn(work_).empty());
}

TEST_F(ToolTest, HelpAndVersionAloneArePrintedOnStdout) {
  // This first run supplies the reference text. Its beginning and end are checked here, and the
  // loop then requires --help and -h to print exactly the same bytes.
  const std::string help = Run({kTool, "--help"}).out;
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(help.rfind("Usage: " + kTool + " [d88file] (DiskNo.)\n\nCuts the files of ", 0), 0u);
  // Run from the build tree, where no README is installed beside it.
  const std::string lastLine = std::string("More in ") + KALMIDO_SOURCE_README + "\n";
  // Has to be fatal: with a shorter text the unsigned subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(help.size(), lastLine.size());
  EXPECT_EQ(help.substr(help.size() - lastLine.size()), lastLine);
  const std::string version = std::string("kalmido-extract ") + KALMIDO_PROJECT_VERSION + "\n";
  for (const auto& [argument, out] : std::vector<std::pair<std::string, std::string>>{
           {"--help", help}, {"-h", help}, {"--version", version}}) {
    SCOPED_TRACE(argument);
    const ProcessResult result = Run({kTool, argument});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");

    d88test::RunOptions full;
    // Every write to /dev/full fails with "no space left", so this run shows that lost output ends
    // in status 2 and a message, not in a silent success.
    full.stdoutPath = "/dev/full";
    const ProcessResult failed = d88test::RunProcess(kTool, {kTool, argument}, work_, full);
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.err, "cannot write standard output: No space left on device\n");
  }
  EXPECT_TRUE(FilesIn(work_).empty());
}

TEST_F(ToolTest, HelpWordsAnywhereElseKeepTheirOldMeaning) {
  const std::string usage = "Usage: " + kTool + " [d88file] (DiskNo.)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{kTool, "--help", "1"}, kOpenError},  // an image path, with DiskNo
      {{kTool, "--version", "0"}, kOpenError},
      {{kTool, "-H"}, kOpenError},  // only the exact words count
      {{kTool, "--help=1"}, kOpenError},
      {{kTool, "-help"}, kOpenError},
      {{kTool, "image.d88", "-h"}, usage},            // a DiskNo that is no digit
      {{kTool, "--help", "--version", "-h"}, usage},  // too many arguments
  };
  // The open errors arise because the work directory is empty, so "--help" taken as a relative
  // path names no file. The usage cases fail on their arguments before any path matters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    const ProcessResult result = Run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // An image that is called so is still read when named as a path.
  dir_.Write("--help", SetDisk(1, 11).Build());
  const ProcessResult result = Run({kTool, (dir_.path() / "--help").string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, DiskOutput(1));
  ExpectDiskFiles(1, 11);
}

TEST_F(ToolTest, UnopenableImageIsReported) {
  // The second path is an existing directory, which must be refused with the same message as an
  // absent file.
  for (const fs::path& path : {dir_.path() / "absent.d88", dir_.path()}) {
    SCOPED_TRACE(path);
    const ProcessResult result = Run({kTool, path.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kOpenError);
  }
}

TEST_F(ToolTest, ImageWithoutDisksPrintsNothing) {
  // Neither an empty file nor 687 zero bytes yields a disk, and that counts as success with no
  // output, not as an error.
  for (size_t size : {size_t{0}, size_t{687}}) {
    SCOPED_TRACE(size);
    const ProcessResult result = RunOn(Bytes(size, 0));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(ToolTest, CutsTheWholeSet) {
  const ProcessResult result =
      RunOn(Chain({SetDisk(0, 10), SetDisk(1, 11), SetDisk(2, 12), SetDisk(3, 13)}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, DiskOutput(0) + DiskOutput(1) + DiskOutput(2) + DiskOutput(3));
  // Together with the content checks below, the equal count shows that nothing beyond the set's
  // files was left behind.
  EXPECT_EQ(FilesIn(work_).size(), std::size(kSetFiles));
  for (int disk = 0; disk <= 3; ++disk) {
    ExpectDiskFiles(disk, 10 + disk);
  }
}

TEST_F(ToolTest, RecognisesDisksByContentNotPosition) {
  const ProcessResult result = RunOn(Chain({SetDisk(3, 13), SetDisk(1, 11), SetDisk(0, 10)}));
  EXPECT_EQ(result.status, 0);
  // The output follows the order in the image, while the numbers come from the disks themselves;
  // disk 2 is absent and must not be mentioned.
  EXPECT_EQ(result.out, DiskOutput(3) + DiskOutput(1) + DiskOutput(0));
  ExpectDiskFiles(3, 13);
  ExpectDiskFiles(1, 11);
  ExpectDiskFiles(0, 10);
}

TEST_F(ToolTest, UnknownDisksAreSkipped) {
  DiskBuilder unknown;
  // Has a boot sector, but one whose sum belongs to no disk of the set.
  unknown.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(0x5000))});
  DiskBuilder noBoot;
  for (int track = d88build::kFirstDataTrack; track <= d88build::kLastDataTrack; ++track) {
    noBoot.StandardTrack(track, 14);
  }
  // The disk without a boot sector follows a data disk, whose last cut
  // left its bytes in the transfer buffer: they must not recognise it.
  const ProcessResult result = RunOn(Chain({noBoot, unknown, SetDisk(1, 11), noBoot}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, DiskOutput(1));
}

TEST_F(ToolTest, ForcedDiskNumberAppliesToEveryDisk) {
  DiskBuilder blank;
  for (int track = d88build::kFirstDataTrack; track <= d88build::kLastDataTrack; ++track) {
    blank.StandardTrack(track, 22);
  }
  // Only the first character of DiskNo counts.
  const ProcessResult result = RunOn(Chain({SetDisk(0, 20), SetDisk(3, 21), blank}), {"20"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, DiskOutput(2) + DiskOutput(2) + DiskOutput(2));
  ExpectDiskFiles(2, 22);  // the last walk rewrote every file
}

TEST_F(ToolTest, RowWithoutItsFirstSectorLeavesAnExistingFileAlone) {
  std::vector<d88build::Sector> track75 = d88build::StandardSectors(75, 11);
  track75.erase(track75.begin() + 6);  // R 7, the first sector of MUS100
  DiskBuilder disk;
  // The disk is put together by hand to leave a sector out, so it needs this boot sector to be
  // recognised as disk 1.
  disk.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
  disk.AddTrack(75, track75).StandardTrack(76, 11).StandardTrack(77, 11);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // tool starts.
  std::ofstream(work_ / "MUS100") << "keep me";

  const ProcessResult result = RunOn(disk.Build());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::string expected = Recognised(1) + CuttingLines(1);
  // Removes the one line of 19 characters, newline included: a row whose first sector is missing
  // is not announced either.
  expected.erase(expected.find("cutting ... MUS100\n"), 19);
  EXPECT_EQ(result.out, expected);
  const Bytes kept = d88test::ReadFile(work_ / "MUS100");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
  // The next row is still cut, so the missing sector does not end the walk.
  EXPECT_EQ(d88test::ReadFile(work_ / "MUS101"), ExpectedContent(kSetFiles[2], 11));
}

TEST_F(ToolTest, RunThatBreaksOffKeepsOnlyTheBytesFound) {
  // Without R 3 of track 76, MUS101 (R 11 of track 75 to R 5 of track 76)
  // ends after 8 of its 11 sectors.
  std::vector<d88build::Sector> track76 = d88build::StandardSectors(76, 11);
  track76.erase(track76.begin() + 2);
  DiskBuilder disk;
  disk.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
  disk.StandardTrack(75, 11).AddTrack(76, track76).StandardTrack(77, 11);

  const ProcessResult result = RunOn(disk.Build());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, DiskOutput(1));
  // Six sectors from track 75 and two from track 76 give 8 * 256 = 2048 bytes, against 11 * 256 =
  // 2816 for the whole file. The notice goes to standard error, and the status stays 0.
  EXPECT_EQ(result.err, "short run: MUS101 holds 2048 of 2816 bytes\n");
  Bytes expected = ExpectedContent(kSetFiles[2], 11);
  expected.resize(2048);
  EXPECT_EQ(d88test::ReadFile(work_ / "MUS101"), expected);
  EXPECT_EQ(d88test::ReadFile(work_ / "MUS102"), ExpectedContent(kSetFiles[3], 11));
}

TEST_F(ToolTest, OutputsThatCannotBeWrittenAreReported) {
  // A directory of that name blocks the first output, while the second has an older file to lose.
  fs::create_directory(work_ / "MUS100");
  std::ofstream(work_ / "MUS101") << "old MUS101";
  // MUS101 (2,816 bytes) cannot grow past the limit; the others fit.
  d88test::RunOptions options;
  options.fileSizeLimit = 2048;
  const std::string path = dir_.Write("image.d88", SetDisk(1, 11).Build());
  const ProcessResult result = d88test::RunProcess(kTool, {kTool, path}, work_, options);
  EXPECT_EQ(result.status, 2);
  // Both failures leave standard output as in a full run; they show only in the status and on
  // standard error.
  EXPECT_EQ(result.out, DiskOutput(1));
  EXPECT_EQ(result.err,
            "cannot create MUS100: Is a directory\n"
            "cannot write MUS101: File too large\n");
  // The old content must survive whole, neither truncated nor partly overwritten by the failed
  // write.
  const Bytes kept = d88test::ReadFile(work_ / "MUS101");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old MUS101");
  // Every other file is still cut, and no temporary file is left.
  for (const ExpectedFile& file : kSetFiles) {
    if (file.disk == 1 && file.length <= 2048 && std::string(file.name) != "MUS100") {
      SCOPED_TRACE(file.name);
      EXPECT_EQ(d88test::ReadFile(work_ / file.name), ExpectedContent(file, 11));
    }
  }
  // The listing is exact, so a leftover temporary file would show up as an extra name. MUS100 is
  // the directory made above.
  EXPECT_EQ(FilesIn(work_), (std::vector<std::string>{"MUS100", "MUS101", "MUS102", "MUS103",
                                                      "MUS104", "MUS105", "MUS106"}));
}

}  // namespace
