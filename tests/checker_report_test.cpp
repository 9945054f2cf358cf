// kalmido-info as its users meet it: the real executable on generated
// images, its exact output, and nothing written to disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::DiskBuilder;
using d88test::ProcessResult;

const std::string kInfo = KALMIDO_INFO;

// Runs the executable in an empty folder of its own and checks after each test that the folder is
// still empty. The images lie one level above it, so they do not count as files the tool wrote.
class CheckerReportTest : public ::testing::Test {
 protected:
  CheckerReportTest() { fs::create_directory(work_); }

  ProcessResult Run(const std::vector<std::string>& extra) {
    // The path is also argv[0], the name with which the usage text and the error messages begin.
    std::vector<std::string> args = {kInfo};
    args.insert(args.end(), extra.begin(), extra.end());
    return d88test::RunProcess(kInfo, args, work_);
  }

  std::string Image(const Bytes& bytes) { return dir_.Write("image.d88", bytes); }

  void TearDown() override { EXPECT_TRUE(fs::is_empty(work_)) << "kalmido-info wrote a file"; }

  d88test::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const fs::path work_ = dir_.path() / "work";
};

// A name is padded to six columns, so DEMO is followed by four spaces and MUS100 by two. The
// longest int makes a line of 38 characters, well within the buffer.
std::string Complete(const char* name, int bytes) {
  char line[64];
  std::snprintf(line, sizeof line, "  %-6s  complete  %d bytes\n", name, bytes);
  return line;
}

// The four disks show a signature, an unknown sum, no boot sector and a known sum. The expected
// text is exact, line breaks included, and lines wrap at 80 columns, so a builder change that
// alters the digits of a size or an offset can move a break.
TEST_F(CheckerReportTest, ShowsEveryDiskAndTheStateOfEachFile) {
  const Bytes system = d88build::SetDisk(0, 1).MediaType(0x10).Build();
  const Bytes unknown =
      DiskBuilder()
          .Name("\x83\x65\x83\x58\x83\x67\x01")  // テスト and a control byte
          .MediaType(0x99)
          .AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(0x1234))})
          .Build();
  const Bytes noBoot = DiskBuilder().StandardTrack(76, 2).Build();
  // Disk 1 without R 3 of track 76 (MUS101 partial) and all of track 75
  // but R 11 onwards (MUS100 missing).
  std::vector<d88build::Sector> track75 = d88build::StandardSectors(75, 3);
  // R 1 to 10 go, leaving R 11 to 16, the first six sectors of MUS101. With R 1 and 2 of track 76
  // that makes 8 sectors, the 2048 of 2816 bytes expected below.
  track75.erase(track75.begin(), track75.begin() + 10);
  std::vector<d88build::Sector> track76 = d88build::StandardSectors(76, 3);
  track76.erase(track76.begin() + 2);
  DiskBuilder partial;
  partial.Name("KALMIDO II 1");
  partial.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::kDisk1Sum))});
  partial.AddTrack(75, track75).AddTrack(76, track76).StandardTrack(77, 3);
  const Bytes data = partial.Build();

  const std::string image = Image(d88build::Concat({system, unknown, noBoot, data}));
  const ProcessResult result = Run({image});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.err, "");
  const size_t at1 = system.size();
  const size_t at2 = at1 + unknown.size();
  const size_t at3 = at2 + noBoot.size();
  // The verdict counts DEMO and MUS102 to MUS106 as the 6 complete files and MUS101 as the partial
  // one. The 27 missing, 34 - 6 - 1, are MUS100 and the 26 files of disks 2 and 3.
  const std::string expected =
      image + ": 4 disks\n" + "disk at position 0, offset 0: size " +
      std::to_string(system.size()) +
      ", media 0x10 (2DD), 31 present tracks,\n  name \"KALMIDO II 0\"\n"
      "  boot sector: signature \"KALMIDO II   Sys\": disk 0 of the set\n" +
      Complete("DEMO", 4096) + "disk at position 1, offset " + std::to_string(at1) + ": size " +
      std::to_string(unknown.size()) +
      ", media 0x99, 1 present track,\n  name \"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\\x01\"\n"
      "  boot sector: sum 0x1234: not recognised\n"
      "disk at position 2, offset " +
      std::to_string(at2) + ": size " + std::to_string(noBoot.size()) +
      ", media 0x00 (2D), 1 present track,\n  name \"\"\n"
      "  boot sector: missing: not recognised\n"
      "  warning: track 0 lists no record: the disk has no boot sector\n"
      "disk at position 3, offset " +
      std::to_string(at3) + ": size " + std::to_string(data.size()) +
      ", media 0x00 (2D),\n  4 present tracks, name \"KALMIDO II 1\"\n"
      "  boot sector: sum 0xAA77: disk 1 of the set\n"
      "  MUS100  missing   track 75 C 37 H 1 R 7: sector missing\n"
      "  MUS101  partial   2048 of 2816 bytes, track 76 C 38 H 0 R 3: sector missing\n" +
      Complete("MUS102", 1280) + Complete("MUS103", 1024) + Complete("MUS104", 1280) +
      Complete("MUS105", 512) + Complete("MUS106", 1280) +
      "set: incomplete, 6 of 34 files complete, 1 partial, 27 missing;\n"
      "  disks 2, 3 not found\n";
  EXPECT_EQ(result.out, expected);
}

TEST_F(CheckerReportTest, FullSetIsRecognisedAndComplete) {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    disks.push_back(d88build::SetDisk(disk, disk).Build());
  }
  const ProcessResult result = Run({Image(d88build::Concat(disks))});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = result.out.find(text); at != std::string::npos;
         at = result.out.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  for (int disk = 0; disk <= 3; ++disk) {
    EXPECT_EQ(count(": disk " + std::to_string(disk) + " of the set\n"), 1u) << disk;
  }
  // The spaces on both sides keep the verdict's own "complete" out of the count.
  EXPECT_EQ(count("  complete  "), 34u);
  EXPECT_EQ(count("partial"), 0u);
  EXPECT_EQ(count("missing"), 0u);
  EXPECT_NE(result.out.find("  MUS307  complete  7424 bytes\n"), std::string::npos);
}

TEST_F(CheckerReportTest, ShortBootSectorIsNamed) {
  // Cut to 100 bytes, the sector keeps its signature at bytes 1 to 16, yet the length is judged
  // first and the disk stays unrecognised.
  Bytes boot = d88build::SystemBootSector();
  boot.resize(100);
  const ProcessResult result =
      Run({Image(DiskBuilder().AddTrack(0, {d88build::BootRecord(boot)}).Build())});
  EXPECT_EQ(result.status, 4);
  EXPECT_NE(result.out.find("  boot sector: short, 100 of 256 bytes: not recognised\n"),
            std::string::npos)
      << result.out;
}

TEST_F(CheckerReportTest, ListsTracksWithShuffledAndRepeatedRecords) {
  std::vector<d88build::Sector> sectors;
  // The fourth record repeats R 1 and so gets the +; R 3 standing first shows that records are
  // listed as stored, not sorted.
  for (int r : {3, 1, 2, 1}) {
    d88build::Sector sector;
    // Two heads to a cylinder put track index 5 at cylinder 5 / 2 = 2, head 5 % 2 = 1, so these
    // identifiers are the expected ones and get no mark.
    sector.c = 2;
    sector.h = 1;
    sector.r = static_cast<uint8_t>(r);
    sector.data = Bytes(256, 0);
    sectors.push_back(sector);
  }
  sectors[2].c = 7;  // not the track's cylinder
  const Bytes disk =
      DiskBuilder().AddTrack(0, {d88build::BootRecord(Bytes(256, 0))}).AddTrack(5, sectors).Build();
  // The empty disk takes position 0, so the argument 1 selects the one built above. The status is
  // 0 although its boot sector fits no disk of the set: a track listing does not judge the set.
  const ProcessResult result = Run({Image(d88build::Concat({DiskBuilder().Build(), disk})), "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "disk at position 1: 2 present tracks; identifiers C/H/R/N in stored\n"
            "order; * marks a C or H other than the track's, + a repeat of an earlier\n"
            "record\n"
            "track   0  C  0 H 0  1 record: 0/0/1/1\n"
            "track   5  C  2 H 1  4 records: 2/1/3/1 2/1/1/1 7/1/2/1* 2/1/1/1+\n");
}

TEST_F(CheckerReportTest, CommandLineErrors) {
  const std::string image = Image(d88build::SetDisk(1, 1).Build());
  const std::string usage = "Usage: " + kInfo +
                            " [--as N] [--map | --json | --sums] IMAGE...\n       " + kInfo +
                            " --tracks P IMAGE\n";
  // The image holds one disk, so position 0 is the only one that exists. A number too large for 32
  // bits must come back digit for digit, and the escape byte given to --as must be spelled out as
  // \x1B, not sent to the terminal. An option that lacks its value is named as typed, -a or --as.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, usage},
      {{"--json"}, usage},
      {{image, "1"}, kInfo + ": no disk at position 1 in " + image + ", which holds 1\n"},
      {{"--tracks", "1", image},
       kInfo + ": no disk at position 1 in " + image + ", which holds 1\n"},
      {{"-t", "x", image}, kInfo + ": not a disk position: x\n"},
      {{"--tracks=", image}, kInfo + ": not a disk position: \n"},
      {{"--tracks", "0", image, image}, kInfo + ": --tracks lists the tracks of one image\n"},
      {{image, "-1"}, kInfo + ": unknown option -1\n"},
      {{image, "--bogus=2"}, kInfo + ": unknown option --bogus\n"},
      {{image, "--as"}, kInfo + ": option --as needs a value\n"},
      {{image, "-a"}, kInfo + ": option -a needs a value\n"},
      {{"--as", "4", image}, kInfo + ": --as takes a disk of the set, 0 to 3, not \"4\"\n"},
      {{"--as=\x1b[2J", image},
       kInfo + ": --as takes a disk of the set, 0 to 3, not \"\\x1B[2J\"\n"},
      {{"--map", "--json", image}, kInfo + ": --map and --json cannot be combined\n"},
      {{"--sums", "--json", image},
       kInfo + ": --sums lists digests alone: no --map, --json or --tracks with it\n"},
      {{"--json", image, "0"},
       kInfo + ": --as, --map and --json speak of the set, not of one disk's tracks\n"},
      {{"-", "-"}, kInfo + ": standard input (-) can be read only once\n"},
      {{image, "99999999999"},
       kInfo + ": no disk at position 99999999999 in " + image + ", which holds 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessResult result = Run(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(CheckerReportTest, HelpGoesToStandardOutputWhereverItStands) {
  // Help wins over whatever stands before it: the third call names an image that this test never
  // writes, and the fourth has a disk number outside 0 to 3.
  const std::vector<std::vector<std::string>> calls = {
      {"-h"}, {"--help"}, {"image.d88", "--help"}, {"--as", "9", "x", "y", "z", "-h"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args.back());
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(result.out.rfind("Usage: " + kInfo + " [--as N]", 0), 0u);
    EXPECT_NE(result.out.find("Exit status:"), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CheckerReportTest, VersionIsTheProjectVersion) {
  const ProcessResult result = Run({"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string("kalmido-info ") + KALMIDO_PROJECT_VERSION + "\n");
  EXPECT_EQ(result.err, "");
}

// Columns as a terminal gives them, for the text of the test below: ASCII
// takes one, each of its Hangul syllables and emoji (three and four bytes
// of UTF-8) two.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (const char byte : line) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII without the
    // cast.
    const auto value = static_cast<unsigned char>(byte);
    // Continuation bytes add nothing: EB 94 94 gives 2 + 0 + 0. The lead of a two-byte character,
    // 0xC2 to 0xDF, gives 0 as well, so the text must hold none.
    columns += value < 0x80 ? 1 : value >= 0xE0 ? 2 : 0;
  }
  return columns;
}

TEST_F(CheckerReportTest, WideNamesWrapAtSpacesWithinTheLine) {
  // 16 words of three Hangul syllables and 4 of three emoji: 140 columns
  // in 212 bytes, so counting bytes or characters would misplace breaks.
  std::string name;
  for (int i = 0; i < 16; ++i) {
    name += "\xEB\x94\x94\xEC\x8A\xA4\xED\x81\xAC ";  // 디스크
  }
  for (int i = 0; i < 4; ++i) {
    name += "\xF0\x9F\x92\xBE\xF0\x9F\x92\xBE\xF0\x9F\x92\xBE ";  // 💾💾💾
  }
  name += "d";
  const std::string image = dir_.Write(name, d88build::SetDisk(1, 1).Build());
  const ProcessResult result = Run({image});
  EXPECT_EQ(result.err, "");
  const std::string first = image + ": 1 disk";
  // Each break replaces one space, so joining the lines with one space must restore the unwrapped
  // text. The loop stops once that length is reached, before the lines about the disk itself.
  std::string joined;
  std::vector<std::string> lines;
  for (size_t at = 0; at < result.out.size() && joined.size() < first.size();) {
    const size_t end = result.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(result.out.substr(at, end - at));
    const size_t text = lines.size() == 1 ? 0 : 2;  // continuations are indented two
    ASSERT_EQ(lines.back().substr(0, text), std::string(text, ' '));
    joined += (lines.size() == 1 ? "" : " ") + lines.back().substr(text);
    at = end + 1;
  }
  EXPECT_EQ(joined, first);
  EXPECT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(Columns(lines[i]), 80u);
    if (i + 1 < lines.size()) {  // full lines: the next word would reach the edge
      // The first word after the indent. If the line holds a single word, find gives npos and
      // substr stops at the end of the line.
      const std::string next = lines[i + 1].substr(2, lines[i + 1].find(' ', 2) - 2);
      // A line of 73 columns before a word of 6 passes, as 73 + 1 + 6 = 80; one of 72 gives 79 and
      // fails, since the word still had room.
      EXPECT_GE(Columns(lines[i]) + 1 + Columns(next), 80u) << next;
    }
  }
}

}  // namespace
