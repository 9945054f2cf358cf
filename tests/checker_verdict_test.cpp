// kalmido-info as the set's checker, run as its users run it: the verdict
// line, the exit status and the warnings on images built in code, and the
// --json document of each read back by a real JSON parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/harness.h"
#include "tests/support/reportschema.h"
#include "tests/support/storedzip.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88build::DiskBuilder;
using d88test::Flat;
using d88test::ProcessResult;
using d88test::StoredZip;

// kInfo does double duty: it is the program that runs and the argv[0] it is given. The expected
// error texts below begin with kInfo + ": " for that reason, so a change to how the tool is
// started must keep the two alike.
const std::string kInfo = KALMIDO_INFO;
const std::string kPython = KALMIDO_PYTHON;

// Prints the verdict's text and whether it says complete, then one line
// per warning: the disk's index (or "image") and the warning's kind.
// The disk is named by its position, and by its image's too where there
// are several images.
constexpr char kJsonDigest[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["formatVersion"] == 2
print(d["verdict"]["text"])
print("complete" if d["verdict"]["complete"] else "incomplete")
several = len(d["images"]) > 1
for i, image in enumerate(d["images"]):
    place = f"{i}:" if several else ""
    if image["foreign"]:
        print(place + "foreign", image["foreign"]["kind"])
    for disk in image["disks"]:
        for w in disk["warnings"]:
            print(place + str(disk["index"]), w["kind"])
    for w in image["warnings"]:
        print(place + "image", w["kind"])
)";

// Disk d of this set is built with seed d, while Disk(d) defaults to seed 1. So Disk(1) has the
// same bytes as this set's disk 1, and Disk(0, 0) those of its disk 0, but Disk(2) and Disk(3)
// differ from theirs. Tests that compare two dumps of a disk depend on which seeds match.
Bytes FullSet() {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    disks.push_back(d88build::SetDisk(disk, disk).Build());
  }
  return d88build::Concat(disks);
}

// Two calls with the same disk and seed stand for two dumps that agree; a different seed gives a
// copy of the same disk whose files hold other bytes, as Disk1WithHole does with seed 5.
Bytes Disk(int disk, int seed = 1) { return d88build::SetDisk(disk, seed).Build(); }

// Takes the image by value, so the caller's copy stays intact and calls can be nested to patch
// several fields of one disk. The value is written as it is, with no check that it makes sense,
// which is how the broken sizes and track offsets below are made.
Bytes WithLE32(Bytes bytes, size_t offset, uint32_t value) {
  d88build::PutLE32(bytes, offset, value);
  return bytes;
}

// Sixty-five copies of a 131520-byte disk take the image past the 64 disks that the tool reads; 63
// copies leave room for just one more.
Bytes Repeat(const Bytes& disk, int times) {
  return d88build::Concat(std::vector<Bytes>(static_cast<size_t>(times), disk));
}

// Disk 1 whose track 76 lacks R 3, so MUS101 breaks off after 8 sectors.
Bytes Disk1WithHole() {
  std::vector<d88build::Sector> track76 = d88build::StandardSectors(76, 5);
  // Sectors are in order of R, counted from 1, so begin() + 2 is R 3. MUS101 has 11 sectors, R 11
  // to 16 of track 75 and R 1 to 5 of track 76; the six and then two before the hole make 8 x 256
  // = 2048 of its 2816 bytes.
  track76.erase(track76.begin() + 2);
  DiskBuilder disk = d88build::SetDisk(1, 5);
  // The track given here takes the place of the standard track 76 in the table, but its 15 records
  // of 272 bytes add to the disk's size: 131520 + 4080 = 135600, the size that the JSON test
  // expects for this disk.
  return disk.AddTrack(76, track76).Build();
}

// A track whose records carry sector counts 16 and then 9.
Bytes DisagreeingCounts() {
  std::vector<d88build::Sector> sectors = d88build::StandardSectors(50, 2);
  // The later count wins in the expected report: with 9 records taken from the track, R 10 is the
  // first sector missing, and MUS202 is left with 1536 of its 5888 bytes, which is 6 sectors of
  // 23.
  sectors[0].sectorCount = 16;
  for (size_t k = 1; k < sectors.size(); ++k) {
    // Giving these records a count that agrees with the first would make the track whole again and
    // remove the sector-counts-disagree warning.
    sectors[k].sectorCount = 9;
  }
  return d88build::SetDisk(2, 2).AddTrack(50, sectors).Build();
}

// Track index 2 in the table whose first record has sector count 0.
Bytes EmptyTableEntry() {
  std::vector<d88build::Sector> sectors = d88build::StandardSectors(2, 1);
  // The table entry stays non-zero although its track lists nothing, so the report counts 32
  // entries in the table but 31 present tracks. Leaving the track out altogether would make both
  // numbers 31.
  sectors[0].sectorCount = 0;
  return d88build::SetDisk(0, 1).AddTrack(2, sectors).Build();
}

Bytes ZipLike() {
  // The signature and the first fields of a zip's local file header. At 5010 bytes in total the
  // file is longer than a 688-byte disk header, so it can also be read as a disk; that is why the
  // JSON gives disk warnings next to the foreign kind.
  Bytes bytes = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
  for (int i = 0; i < 5000; ++i) {
    // As 131 is odd, the low byte runs through all 256 values before it repeats, so the padding
    // looks like neither text nor a run of zeros. Read as a disk size, these bytes run past the
    // end of the file.
    bytes.push_back(static_cast<uint8_t>(i * 131 + 7));
  }
  return bytes;
}

// Two MiB in which every fourth byte begins a disk size of 688 and a
// track table of offsets 688: a header, but no track table in rising order.
Bytes LookAlikeHeaders() {
  Bytes bytes;
  // 1 << 19 groups of four bytes make 2 MiB. The length matters: the search for disks past a
  // broken header has to give up inside this stretch, before it comes to the intact disks 2 and 3
  // that the test puts behind it.
  for (int i = 0; i < (1 << 19); ++i) {
    bytes.insert(bytes.end(), {0xB0, 0x02, 0x00, 0x00});
  }
  return bytes;
}

// One image and what the tool must say about it. The test loop writes the image, runs the tool
// once for the text and once for --json, and checks both against the same verdict, so a case
// cannot pass with the two reports in disagreement.
struct Case {
  const char* what;
  Bytes image;
  std::vector<std::string> options;
  // 0 when the verdict is complete and 4 when it is anything less. Warnings alone do not change
  // it: 100 stray bytes after a whole set still give 0. The loop also derives the JSON's complete
  // or incomplete from this number.
  int status;
  // Compared whole, after wrapped lines are joined. The 34 files are split 1, 7, 14 and 12 over
  // disks 0 to 3, so a set without a usable disk 1 has 27 complete and 7 missing, and disk 0 alone
  // gives 1 and 33.
  std::string verdict;
  // Parts of the text as printed, line breaks and indents included, so these entries also pin
  // where the report wraps. When both this and kinds are empty, the text must hold no warning at
  // all.
  std::vector<std::string> lines;  // in the report, in this order
  // Each is a place and a kind as kJsonDigest prints them, such as "0 no-track-0" or "image
  // trailing-bytes". A list that is not empty must match exactly; an empty one leaves the JSON's
  // warnings unchecked, which suits cases whose lines pin the text instead.
  std::vector<std::string> kinds;  // of the JSON warnings, in order
};

// Gives each test a folder of its own with an empty work folder inside it, where the tool runs.
// Images are mostly written beside work and passed by full path, so a relative name such as 3
// finds no file unless a test puts one in work.
class CheckerVerdictTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so work_ already holds its path here. The
  // folder has to exist before a process can be started in it.
  CheckerVerdictTest() { fs::create_directory(work_); }

  ProcessResult Run(const std::vector<std::string>& extra,
                    const d88test::RunOptions& options = {}) {
    // args[0] is the program's own name, not an option. The tool puts it before its error
    // messages, and tests compare those with kInfo + ": ".
    std::vector<std::string> args = {kInfo};
    args.insert(args.end(), extra.begin(), extra.end());
    return d88test::RunProcess(kInfo, args, work_, options);
  }

  // The digest of the --json document, or why there is none.
  std::string JsonDigest(const std::vector<std::string>& args, int status) {
    // The same file name is used on each call, so a digest must be read before the next run
    // replaces the report; ReadReport does that before this method returns.
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    // --json goes before the caller's arguments, so options such as --as 1 stay next to their
    // value and the images keep their order.
    std::vector<std::string> withJson = {"--json"};
    withJson.insert(withJson.end(), args.begin(), args.end());
    // The JSON run must end with the same status as the text run. A mismatch is recorded but does
    // not stop the method, so the report is still parsed and its digest shown.
    EXPECT_EQ(Run(withJson, options).status, status);
    // The script sees the report's path as sys.argv[1]. An assert that fails in it, such as the
    // one on formatVersion, prints a traceback to standard error, so the check that err is empty
    // is what catches it.
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, kJsonDigest, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    return parsed.out;
  }

  d88test::TempDir dir_;
  // Must stay declared below dir_: members are initialised in the order of declaration, and this
  // path is built from dir_.
  const fs::path work_ = dir_.path() / "work";
};

// The report's last line, with the lines it continues on joined to it.
std::string Verdict(const std::string& text) {
  std::istringstream lines(text);
  std::string verdict;
  for (std::string line; std::getline(lines, line);) {
    // The report indents what belongs to the line above, so a line that starts with another
    // character replaces what was gathered before, and the last such line wins. For "set:
    // incomplete, ... 3 not" followed by "  found; not read: X", the result is one line with a
    // single space at the join.
    if (!line.empty() && line[0] != ' ') {
      verdict = line;
    } else {
      // The report must hold no blank line: find_first_not_of would then give npos, and substr
      // throws for a position past the end.
      verdict += " " + line.substr(line.find_first_not_of(' '));
    }
  }
  return verdict;
}

TEST_F(CheckerVerdictTest, VerdictStatusAndWarnings) {
  // Built once and copied into the cases. The cuts and patches work on those copies, so no case
  // sees the damage of another.
  const Bytes set = FullSet();
  // Its size, 131520 bytes, also serves as the offset of disk 1 in the set, since the standard
  // disks are all of that size. Adding kDiskSizeOffset to it reaches the size field of disk 1's
  // header.
  const Bytes disk0 = Disk(0);
  // A disk is 688 bytes of header, a boot record of 272 and 30 tracks of 16 such records: 131520
  // in all. So disks start at multiples of 131520, with the 65th at 64 x 131520 = 8417280. A cut
  // 9000 bytes into disk 1 leaves 122520 missing; what remains holds the starts of the tracks at
  // 688, 960 and 5312, but not the one at 9664, hence 3 present tracks of 31.
  const Case cases[] = {
      {"the whole set", set, {}, 0, "set: complete, 34 of 34 files", {}, {}},
      {"cut short in disk 1",
       Bytes(set.begin(), set.begin() + static_cast<long>(disk0.size() + 9000)),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 2, 3 not found: the image "
       "ends inside the disk at position 1",
       {"disk at position 1, offset 131520: the image ends inside it at offset 140520,\n"
        "  122520 of its 131520 bytes missing, media 0x00 (2D),\n"
        "  3 present tracks of 31 in the track table, name \"KALMIDO II 1\"\n"},
       {}},
      {"cut short at 100,000 bytes, in disk 0",
       Bytes(set.begin(), set.begin() + 100000),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 1, 2, 3 not found: the image "
       "ends inside the disk at position 0",
       {"image.d88: 1 disk\ndisk at position 0, offset 0: the image ends inside it at offset "
        "100000,\n  31520 of its 131520 bytes missing, media 0x00 (2D),\n"},
       {}},
      {"cut short after the first disk header",
       Bytes(set.begin(), set.begin() + d88::kHeaderSize),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found: the "
       "image ends inside the disk at position 0",
       {"image.d88: 1 disk\ndisk at position 0, offset 0: the image ends inside it at offset "
        "688,\n  130832 of its 131520 bytes missing"},
       {"0 no-track-0"}},
      {"a disk 1 boot sector byte changed",
       d88build::Concat(
           {Disk(0),
            d88build::SetDisk(1, 1).AddTrack(0, {d88build::BootRecord(Bytes(256, 1))}).Build(),
            Disk(2), Disk(3)}),
       {},
       4,
       "set: incomplete, 27 of 34 files complete, 7 missing; disk 1 not found",
       {"  boot sector: sum 0x0100: not recognised"},
       {}},
      {"a later partial copy is the one kept",
       d88build::Concat({Disk(0), Disk(1), Disk1WithHole(), Disk(2), Disk(3)}),
       {},
       4,
       "set: incomplete, 33 of 34 files complete, 1 partial",
       {"  MUS101  complete  2816 bytes, overwritten by the disk at position 2",
        "  MUS101  partial   2048 of 2816 bytes, track 76 C 38 H 0 R 3: sector missing"},
       {}},
      {"bytes after the last disk",
       d88build::Concat({set, Bytes(100, 0xE5)}),
       {},
       0,
       "set: complete, 34 of 34 files",
       {"warning: 100 bytes after the last disk, at offset 526080, form no disk header"},
       {"image trailing-bytes"}},
      {"a 65th disk",
       Repeat(disk0, 65),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 2, 3 not found",
       {"  DEMO    complete  4096 bytes, overwritten by the disk at position 63",
        "warning: 131520 bytes from offset 8417280 on are not read: 64 disks are the\n"
        "  most an image yields"},
       {"image beyond-64-disks"}},
      {"a zip file",
       ZipLike(),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found",
       {"image.d88: not a D88 image: it looks like a zip archive\n"
        "  take the image out first:\n    set -o pipefail; unzip -p "},
       {"foreign zip", "0 disk-past-file-end", "0 no-track-0"}},
      {"a raw sector image",
       Bytes(327680, 0),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found",
       {"image.d88: not a D88 image: its size is that of a raw",
        "2D floppy (40 cylinders, 2 heads, 16 sectors of 256 bytes)\n"
        "  such a dump holds no D88 headers: convert it to a D88 image first\nset: "},
       {}},
      {"an empty file",
       {},
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; the image holds no disk",
       {"warning: the file is empty"},
       {"image empty-file"}},
      {"less than a disk header",
       Bytes(500, 7),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; the image holds no disk",
       {"warning: the file's 500 bytes are fewer than one 688-byte disk header"},
       {"image no-disk-header"}},
      // Every track offset of the disk then lies past its size.
      {"a disk size below the header",
       WithLE32(Disk(0), d88::kDiskSizeOffset, 100),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found",
       {"image.d88: perhaps no D88 image: no disk header in it",
        "\ndisks at positions 0 to 63: 64 headers that make no sense as disks,\n  from offset 0 on "
        "(first: "
        "disk size 100 is smaller than the 688-byte disk\n  header)\n"},
       {}},
      {"disk 1's size 0, disks 2 and 3 intact after it",
       WithLE32(set, disk0.size() + d88::kDiskSizeOffset, 0),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disk 1 not found; disks 2, 3 lie "
       "past a broken header at offset 131520, which the extraction does not reach",
       {"disks at positions 1 to 63: 63 headers that make no sense as disks,",
        "disk at offset 263040, found past a broken header at offset 131520: size\n  131520",
        "  boot sector: sum 0x2F48: disk 2 of the set\n",
        "disk at offset 394560, found past a broken header at offset 131520:",
        "to chain the disks past the broken header: kalmido-merge -o merged.d88 ",
        "image.d88\nset: "},
       {}},
      {"disk 0's size past 2^31, the other disks after it",
       WithLE32(set, d88::kDiskSizeOffset, 3451405426U),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 2, 3 lie past a broken "
       "header at offset 0, which the extraction does not reach",
       {"image.d88: 1 disk\n", "disk at offset 131520, found past a broken header at offset 0:"},
       {"0 disk-past-file-end"}},
      {"a broken header after 63 disks: one disk past it counts",
       d88build::Concat(
           {Repeat(disk0, 63), WithLE32(Disk(1), d88::kDiskSizeOffset, 0), Disk(2), Disk(3)}),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 3 not found; disk 2 lies "
       "past a broken header at offset 8285760, which the extraction does not reach",
       {"disk at offset 8417280, found past a broken header at offset 8285760:"},
       {}},
      {"headers that only look like a disk's, past a broken one",
       d88build::Concat({Disk(0), WithLE32(Disk(1), d88::kDiskSizeOffset, 0), LookAlikeHeaders(),
                         Disk(2), Disk(3)}),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 2, 3 not found",
       {"warning: the search for disks past the broken header at offset 131520 gave up\n"
        "  at offset "},
       {}},
      // A disk's name is free text: one that begins like another format's
      // signature does not make the file that format.
      {"a damaged disk named TD",
       WithLE32(d88build::SetDisk(0, 1).Name("TD").Build(), d88::kDiskSizeOffset, 100),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found",
       {"image.d88: perhaps no D88 image: no disk header in it\n  makes sense\n"},
       {}},
      {"an unrecognised disk named SCP",
       d88build::SetDisk(1, 1)
           .Name("SCP disk")
           .AddTrack(0, {d88build::BootRecord(Bytes(256, 1))})
           .Build(),
       {},
       4,
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found",
       {"image.d88: 1 disk\n", "name \"SCP disk\"\n"},
       {}},
      {"a disk size of 2^31 or more",
       WithLE32(Disk(0), d88::kDiskSizeOffset, 3451405426U),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 2, 3 not found",
       {"size 3451405426 (read as 2147483647)",
        "  warning: disk size 3451405426 runs 3451273906 bytes past the end of the file"},
       {"0 disk-past-file-end"}},
      {"track offsets in the header and past the disk size",
       WithLE32(WithLE32(Disk(0), d88build::TrackEntryOffset(3), 100),
                d88build::TrackEntryOffset(9), 4000000000U),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 2, 3 not found",
       {"31 present tracks of 33 in the track table",
        "  warning: 1 track offsets point into the disk header (first: track 3 at 100)",
        "  warning: 1 track offsets lie past the disk size (first: track 9 at 4000000000)"},
       {"0 track-inside-header", "0 track-past-disk-size"}},
      {"records that disagree on the sector count",
       DisagreeingCounts(),
       {},
       4,
       "set: incomplete, 13 of 34 files complete, 1 partial, 20 missing; disks 0, 1, 3 not found",
       {"  MUS202  partial   1536 of 5888 bytes, track 50 C 25 H 0 R 10: sector missing",
        "  warning: records disagree on the sector count in 1 tracks (first: track 50,\n"
        "    16 and 9)"},
       {"0 sector-counts-disagree"}},
      {"a table entry whose track lists nothing",
       EmptyTableEntry(),
       {},
       4,
       "set: incomplete, 1 of 34 files complete, 33 missing; disks 1, 2, 3 not found",
       {"31 present tracks of 32 in the track table"},
       {}},
      {"no track 0",
       d88build::Concat({DiskBuilder().StandardTrack(76, 2).Build(), set}),
       {},
       0,
       "set: complete, 34 of 34 files",
       {"  warning: track 0 lists no record: the disk has no boot sector"},
       {"0 no-track-0"}},
      {"forced as disk 1",
       d88build::Concat({Disk(0), Disk(3), Disk1WithHole()}),
       {"--as", "1"},
       4,
       "as disk 1: incomplete, 6 of 7 files complete, 1 partial",
       {"  boot sector: signature \"KALMIDO II   Sys\": taken as disk 1 of the set,\n"
        "    as forced",
        "  MUS100  complete  1024 bytes, overwritten by the disk at position 1",
        "  boot sector: sum 0x1F5A: taken as disk 1 of the set, as forced",
        "  MUS101  partial   2048 of 2816 bytes"},
       {}},
      {"forced as disk 1 over disks of the set",
       d88build::Concat({Disk(0), Disk(2), Disk(1), Disk(3)}),
       {"--as", "1"},
       4,
       "as disk 1: another disk's files, 7 of 7 files complete; 7 of them from the disk at "
       "position 3, which its boot sector makes disk 3",
       {"  warning: its boot sector makes it disk 0 of the set: the files it writes as\n"
        "    disk 1 hold disk 0's bytes\n",
        "  boot sector: sum 0xAA77: taken as disk 1 of the set, as forced\n  MUS100",
        "  warning: its boot sector makes it disk 3 of the set: the files it writes as\n"
        "    disk 1 hold disk 3's bytes\n"},
       {"0 forced-over-other-disk", "1 forced-over-other-disk", "3 forced-over-other-disk"}},
      {"forced as disk 1, whole",
       d88build::Concat({Disk1WithHole(), Disk(1)}),
       {"--as", "1"},
       0,
       "as disk 1: complete, 7 of 7 files",
       {"  MUS101  partial   2048 of 2816 bytes, track 76 C 38 H 0 R 3: sector missing,\n"
        "    overwritten by the disk at position 1"},
       {}},
  };
  // Later copies win, even worse ones: a whole disk 1 followed by a damaged one gives a partial
  // MUS101, while the reverse order is complete. The cases with a broken header also depend on the
  // limit of 64 disks: 63 disks and one found past the break fill it, so disk 3 behind that one is
  // reported as not found.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file name is part of several expected lines, such as "image.d88: 1 disk". Each case
    // overwrites the file of the one before.
    const std::string image = dir_.Write("image.d88", c.image);
    std::vector<std::string> args = c.options;
    args.push_back(image);
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.status, c.status);
    // Damage to an image belongs in the report on standard output. Standard error is kept for
    // failures of the run itself, such as a file that cannot be opened.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Verdict(result.out), c.verdict);
    // The position where the next search starts. It moves past each match, so the expected parts
    // must come in the order given and may not overlap; two MUS101 lines, for example, are told
    // apart by the disk they stand under.
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = result.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << result.out.substr(0, 4000);
      // After a part that is not found the position stays put, so the parts that follow are still
      // looked for and one failure does not cause others.
      at = found == std::string::npos ? at : found + line.size();
    }
    // Only cases that expect neither lines nor kinds promise a quiet report, here the whole set.
    // The others may print warnings that they do not list.
    if (c.kinds.empty() && c.lines.empty()) {
      EXPECT_EQ(result.out.find("warning:"), std::string::npos);
    }
    // Rebuilds what kJsonDigest should print: the verdict's text, complete or incomplete, then the
    // warnings. Taking the second line from the status ties the JSON's complete flag to the exit
    // status.
    std::string digest = c.verdict + "\n" + (c.status == 0 ? "complete" : "incomplete") + "\n";
    for (const std::string& kind : c.kinds) {
      digest += kind + "\n";
    }
    const std::string json = JsonDigest(args, c.status);
    if (c.kinds.empty()) {
      // With no kinds listed, just the first two lines are compared, so warnings after them are
      // allowed.
      EXPECT_EQ(json.substr(0, digest.size()), digest);
    } else {
      EXPECT_EQ(json, digest);
    }
  }
}

TEST_F(CheckerVerdictTest, JsonHoldsTheFactsOfTheTextReport) {
  // Prints both the raw facts and the sentences made from them, so a number that differs between
  // the two shows up. Two files of each disk are enough here, because MUS100 is whole on both
  // disks and MUS101 breaks off on the second. The image's path comes in as sys.argv[2].
  constexpr char kFacts[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
image = d["images"][0]
print(len(d["images"]), image["image"] == sys.argv[2], image["diskCount"], d["forcedDisk"],
      image["chainReadError"], image["foreign"])
for disk in image["disks"]:
    print(disk["index"], disk["offset"], disk["storedSize"], disk["size"], disk["mediaName"],
          disk["nameHex"], disk["name"], disk["presentTracks"], disk["trackTableEntries"])
    print(" ", sorted(disk["boot"].items()))
    for f in disk["files"][:2]:
        print(" ", f["name"], f["expectedBytes"], f["foundBytes"], f["state"],
              f["firstUnreadable"], f["kept"], f["overwrittenBy"], f["overwrittenByImage"])
        print(" ", f["text"], len(f["sectors"]), f["sectors"][-1]["state"])
print(sorted(d["verdict"].items()))
)";
  // The name is three katakana in Shift JIS, then a control byte and 0xFF, which is no Shift JIS
  // character. The JSON must give the bytes unchanged in nameHex, while name holds the decoded
  // text, the control character and U+FFFD in place of the last byte.
  const Bytes named = d88build::SetDisk(1, 3).Name("\x83\x65\x83\x58\x83\x67\x01\xFF").Build();
  // The path holds a quote, which JSON has to escape, and a byte that is not valid UTF-8. Such a
  // byte cannot be carried over as it is, so the comparison with sys.argv[2] is expected to print
  // False.
  const std::string image =
      dir_.Write("image \"\xFF\".d88", d88build::Concat({named, Disk1WithHole()}));
  const std::string json = (dir_.path() / "report.json").string();
  d88test::RunOptions options;
  options.stdoutPath = json;
  // The later copy of disk 1 lacks a sector and is the one kept, so the status is 4 although the
  // first copy is whole.
  EXPECT_EQ(Run({"--json", image}, options).status, 4);
  const ProcessResult parsed =
      d88test::ReadReport(kPython, d88test::kInfoSchema, kFacts, json, {image}, dir_.path());
  EXPECT_EQ(parsed.err, "");
  // Disk 0's files carry overwrittenBy 1 and overwrittenByImage 0, the place of the copy that
  // replaced them, and are not kept. The verdict counts the second copy alone: 6 complete, 1
  // partial and 27 missing make 34. The sum 43639 is 0xAA77, as the boot text says. The partial
  // file lists all 11 sectors and the last reads fine, so a hole does not end the list.
  EXPECT_EQ(
      parsed.out,
      "1 False 2 None None None\n"
      "0 0 131520 131520 2D 83658358836701ff \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\x01"
      "\xEF\xBF\xBD 31 31\n"
      "  [('bytes', 256), ('recognisedAs', 1), ('rule', 'sum'), ('signature', False), "
      "('state', 'sum'), ('sum', 43639), ('text', 'sum 0xAA77: disk 1 of the set')]\n"
      "  MUS100 1024 1024 complete None False 1 0\n"
      "  complete  1024 bytes, overwritten by the disk at position 1 4 read\n"
      "  MUS101 2816 2816 complete None False 1 0\n"
      "  complete  2816 bytes, overwritten by the disk at position 1 11 read\n"
      "1 131520 135600 135600 2D 4b414c4d49444f2049492031 KALMIDO II 1 31 31\n"
      "  [('bytes', 256), ('recognisedAs', 1), ('rule', 'sum'), ('signature', False), "
      "('state', 'sum'), ('sum', 43639), ('text', 'sum 0xAA77: disk 1 of the set')]\n"
      "  MUS100 1024 1024 complete None True None None\n"
      "  complete  1024 bytes 4 read\n"
      "  MUS101 2816 2048 partial {'track': 76, 'c': 38, 'h': 0, 'r': 3, 'state': 'missing', "
      "'deletedMark': 0, 'status': 0, 'statusKey': None, 'marks': None} True None None\n"
      "  partial   2048 of 2816 bytes, track 76 C 38 H 0 R 3: sector missing 11 read\n"
      "[('complete', False), ('completeFiles', 6), ('confirmedFiles', 0), ('disksFound', [1]), "
      "('doubtfulFiles', 0), ('files', 34), ('missingFiles', 27), ('notRead', []), "
      "('otherDiskFiles', 0), ('partialFiles', 1), ('state', 'incomplete'), ('text', "
      "'set: incomplete, 6 "
      "of 34 files complete, 1 partial, 27 missing; disks 0, 2, 3 not found'), "
      "('undecidedFiles', 0)]\n");
}

TEST_F(CheckerVerdictTest, MapShowsEachCataloguedSector) {
  // Track 76 of disk 1 without R 3, and with R 5 of 100 bytes.
  std::vector<d88build::Sector> track76 = d88build::StandardSectors(76, 5);
  // Must come before the erase: index 4 is R 5 while the track is whole, but would be R 6 once R 3
  // is gone.
  track76[4].data.resize(100);
  track76.erase(track76.begin() + 2);
  const Bytes disk = d88build::SetDisk(1, 5).AddTrack(76, track76).Build();
  const ProcessResult result = Run({"--map", dir_.Write("image.d88", disk)});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.err, "");
  // Track 76 shows two kinds of damage in one file: R 3 is missing and gets -, and R 5 has 100 of
  // its 256 bytes and gets !. Signs stand after the file's letter, so the columns keep their
  // places. Sectors that no file uses are dots, even though the disk holds them.
  const std::string map =
      "  map of disk 1 of the set: track index by R, a letter for each file;\n"
      "  after it, - sector missing, ! sector short, ? sector marked; . no file\n"
      "    A MUS100  B MUS101  C MUS102  D MUS103  E MUS104  F MUS105  G MUS106\n"
      "    R         1  2  3  4  5  6  7  8  9  10 11 12 13 14 15 16\n"
      "    track  75 .  .  .  .  .  .  A  A  A  A  B  B  B  B  B  B\n"
      "    track  76 B  B  B- B  B! C  C  C  C  C  D  D  D  D  E  E\n"
      "    track  77 E  E  E  F  F  G  G  G  G  G  .  .  .  .  .  .\n";
  EXPECT_NE(result.out.find(map), std::string::npos) << result.out;
  // The loop checks the expected text, which the line above has just found in the output: no line
  // is wider than 80 columns or ends in a space. An edit to the expected map that broke either
  // rule would fail here.
  std::istringstream lines(map);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(line.back(), ' ') << line;
  }
}

// Disk 1 of the set with the marks of the record at track 77 R r.
Bytes Disk1Marked(int r, uint8_t deletedMark, uint8_t status) {
  // Starts from the sectors that Disk(1) has, with the same seed, so the marks are the one
  // difference from an undamaged disk and the data of the sector stays readable.
  std::vector<d88build::Sector> track77 = d88build::StandardSectors(77, 1);
  // R counts from 1 and the vector from 0, so r must be from 1 to 16. Both marks are set in the
  // same record, which lets a case combine them.
  track77[static_cast<size_t>(r - 1)].deletedMark = deletedMark;
  track77[static_cast<size_t>(r - 1)].status = status;
  return d88build::SetDisk(1, 1).AddTrack(77, track77).Build();
}

// A marked sector still has its bytes, so the file is read in full but not trusted: it becomes
// doubtful, neither complete nor partial, and the status is 4. MUS105 is the file under test
// because it has just two sectors, R 4 and R 5 of track 77, so a mark can be put on its first or
// its last.
TEST_F(CheckerVerdictTest, SectorMarksMakeAFileDoubtful) {
  // Prints a line for each file that is not complete or has a first marked sector. A file that
  // counts as complete but holds a marked sector gets a line of its own, which matches no
  // expectation and so fails the test.
  constexpr char kMarks[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["verdict"]["doubtfulFiles"], d["verdict"]["complete"])
for disk in d["images"][0]["disks"]:
    for f in disk["files"]:
        m = f["firstMarked"]
        if f["state"] != "complete" or m:
            print(f["name"], f["state"], m["r"], m["statusKey"], m["marks"],
                  [(s["r"], s["deletedMark"], s["status"]) for s in f["sectors"]])
        elif any(s["status"] or s["deletedMark"] for s in f["sectors"]):
            print(f["name"], "a mark in a complete file")
)";
  // Between them the cases cover a mark from the status alone, from the deleted-data byte alone,
  // and from both, where the status key comes from the error and the words name both. A status
  // without a known meaning still makes the file doubtful, with the key other. With no status set
  // the key is None, although the words are there.
  const struct {
    const char* what;
    int r;
    uint8_t deletedMark;
    uint8_t status;
    // Used twice: after the colon of the file line in the text, and as marks in the JSON. The two
    // reports must therefore word a mark alike.
    std::string words;  // of the file line; empty: no file doubtful
    std::string statusKey;
  } cases[] = {
      {"deleted data by status", 4, 0, 0x10, "deleted data (status 0x10)", "deleted-data"},
      {"ID CRC error", 4, 0, 0xA0, "ID CRC error (status 0xA0)", "id-crc-error"},
      {"data CRC error", 5, 0, 0xB0, "data CRC error (status 0xB0)", "data-crc-error"},
      {"no address mark", 4, 0, 0xE0, "no address mark (status 0xE0)", "no-address-mark"},
      {"no data mark", 4, 0, 0xF0, "no data mark (status 0xF0)", "no-data-mark"},
      {"a status of no known meaning", 4, 0, 0x55, "drive status 0x55", "other"},
      {"the deleted-data mark", 4, 0x10, 0, "deleted data (mark 0x10)", "None"},
      {"both", 4, 0x10, 0xB0, "data CRC error (status 0xB0), deleted data (mark 0x10)",
       "data-crc-error"},
      {"a mark on a sector no file uses", 12, 0x10, 0xB0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The other three disks are whole, so the marked sector is the one thing that can keep the
    // verdict from being complete.
    const Bytes image =
        d88build::Concat({Disk(0), Disk1Marked(c.r, c.deletedMark, c.status), Disk(2), Disk(3)});
    const std::string path = dir_.Write("marked.d88", image);
    const ProcessResult result = Run({"--map", path});
    EXPECT_EQ(result.err, "");
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    // Kept for later, since the expected status depends on whether the mark falls on a file's
    // sector.
    const int jsonStatus = Run({"--json", path}, options).status;
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, kMarks, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    // R 12 of track 77 belongs to no file. Its marks must change neither the verdict nor the
    // status, and the map shows a plain dot there without a ?.
    if (c.words.empty()) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(jsonStatus, 0);
      EXPECT_EQ(Verdict(result.out), "set: complete, 34 of 34 files");
      EXPECT_EQ(parsed.out, "0 True\n");
      EXPECT_NE(result.out.find("    track  77 E  E  E  F  F  G  G  G  G  G  .  .  .  .  .  .\n"),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(jsonStatus, 4);
    // The doubtful file is left out of the complete ones, so the two numbers still add up to 34.
    EXPECT_EQ(Verdict(result.out), "set: doubtful, 33 of 34 files complete, 1 doubtful");
    // Track 77 is cylinder 38, head 1, since 2 x 38 + 1 = 77. Both sides go through Flat before
    // the search, as the longer wordings wrap in the report and the columns are padded.
    const std::string line = "  MUS105  doubtful  512 bytes, track 77 C 38 H 1 R " +
                             std::to_string(c.r) + ": " + c.words + "\n";
    EXPECT_NE(Flat(result.out).find(Flat(line)), std::string::npos) << result.out;
    // The sign follows the sector and not the file: a mark on R 4 gives "F? F", one on R 5 gives
    // "F  F?". The G after them shows that the next file is not affected.
    const std::string row =
        c.r == 4 ? "    track  77 E  E  E  F? F  G" : "    track  77 E  E  E  F  F? G";
    EXPECT_NE(result.out.find(row), std::string::npos) << result.out;
    // The sector list holds both sectors of MUS105 with their raw marks, as decimal numbers:
    // status 0xB0 appears as 176. The sector without a mark must stay at 0, 0.
    const std::string marks = c.r == 4 ? "[(4, " + std::to_string(c.deletedMark) + ", " +
                                             std::to_string(c.status) + "), (5, 0, 0)]"
                                       : "[(4, 0, 0), (5, " + std::to_string(c.deletedMark) + ", " +
                                             std::to_string(c.status) + ")]";
    EXPECT_EQ(parsed.out, "1 False\nMUS105 doubtful " + std::to_string(c.r) + " " + c.statusKey +
                              " " + c.words + " " + marks + "\n");
  }
}

// What the page reads instead of working it out: the verdict's class, the
// plainly foreign flag, why an image yields nothing, the map's rows and
// each sector's mark with its sign.
TEST_F(CheckerVerdictTest, JsonGivesTheFactsThePageShows) {
  // An image that is not foreign has None there, and "and" passes that on, so the first column is
  // None for a D88 image, False for one that may not be D88 and True for a file plainly of another
  // kind.
  constexpr char kShown[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["verdict"]["state"])
for image in d["images"]:
    print("foreign", image["foreign"] and image["foreign"]["plain"], image["cutsNothing"])
    for disk in image["disks"]:
        marked = [(f["name"], s["r"], s["sign"]) for f in disk["files"] for s in f["sectors"]
                  if s["marked"]]
        print(disk["index"], disk["map"], marked)
)";
  // Disk 1's files lie on tracks 75 to 77, the same rows that the text map shows. A disk that is
  // recognised has a map even when nothing is wrong with it.
  const std::string mapOfDisk1 = "{'firstR': 1, 'lastR': 16, 'tracks': [75, 76, 77]}";
  // The rows follow the set's catalogue, so each disk has its own: track 76 for disk 0, 48 to 59
  // for disk 2 and 65 to 77 for disk 3. Where no disk of the set is recognised the map is None,
  // and cutsNothing holds the reason, which for a zip is the sentence about its format.
  const struct {
    const char* what;
    Bytes image;
    std::string shown;
  } cases[] = {
      {"a whole disk", Disk(1), "incomplete\nforeign None None\n0 " + mapOfDisk1 + " []\n"},
      {"a marked sector", d88build::Concat({Disk(0), Disk1Marked(4, 0x10, 0xB0), Disk(2), Disk(3)}),
       "doubtful\nforeign None None\n0 {'firstR': 1, 'lastR': 16, 'tracks': [76]} []\n1 " +
           mapOfDisk1 +
           " [('MUS105', 4, '?')]\n2 {'firstR': 1, 'lastR': 16, 'tracks': [48, 49, 50, 51, 52, 53, "
           "54, 55, 56, 57, 58, 59]} []\n3 {'firstR': 1, 'lastR': 16, 'tracks': [65, 66, 67, 68, "
           "69, "
           "70, 71, 72, 73, 74, 75, 76, 77]} []\n"},
      {"the whole set", FullSet(), ""},
      {"no disk header that makes sense", DiskBuilder().Build(),
       "incomplete\nforeign False no disk of the set found\n0 None []\n"},
      {"a zip", ZipLike(),
       "incomplete\nforeign True not a D88 image: it looks like a zip archive\n0 None []\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    // The status is not checked here, as the cases mix complete and incomplete images; the state
    // printed first carries the outcome.
    Run({"--json", dir_.Write("image.d88", c.image)}, options);
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, kShown, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    // For the whole set only the state matters, so the nine characters of "complete" and its line
    // end are compared and the rest is left open.
    if (c.shown.empty()) {
      EXPECT_EQ(parsed.out.substr(0, 9), "complete\n");
    } else {
      EXPECT_EQ(parsed.out, c.shown);
    }
  }
}

// The map's signs are one table: the legend --map prints is the one the
// JSON gives, and a sector the file line calls missing is signed - in both.
TEST_F(CheckerVerdictTest, JsonGivesTheSignsOfTheMapsLegend) {
  // Rebuilds the legend line from the sign table, with the last entry, the dot for no file, set
  // off by a semicolon as in the text. Then it lists the sectors of disk 1 that carry a sign,
  // which should be just the missing one.
  constexpr char kLegend[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
# A sector only a later revolution saved is a capture's: no D88 legend names it.
signs = [s for s in d["mapSigns"] if s["key"] != "later"]
print("  after it, " + ", ".join(f'{s["sign"]} {s["words"]}' for s in signs[:-1]) +
      f'; {signs[-1]["sign"]} {signs[-1]["words"]}')
disk = d["images"][0]["disks"][1]
print([(f["name"], s["r"], s["sign"]) for f in disk["files"] for s in f["sectors"] if s["sign"]])
)";
  // Disk 1 stands at position 1 here, which the script relies on when it takes disks[1].
  const std::string path =
      dir_.Write("hole.d88", d88build::Concat({Disk(0), Disk1WithHole(), Disk(2), Disk(3)}));
  const std::string json = (dir_.path() / "report.json").string();
  d88test::RunOptions options;
  options.stdoutPath = json;
  Run({"--json", path}, options);
  const ProcessResult parsed =
      d88test::ReadReport(kPython, d88test::kInfoSchema, kLegend, json, {}, dir_.path());
  EXPECT_EQ(parsed.err, "");
  // The first line of the digest with its line end, so that the search in the text report also
  // proves that the legend stands on one line there. What follows is the list of signed sectors.
  const std::string legend = parsed.out.substr(0, parsed.out.find('\n') + 1);
  EXPECT_EQ(legend, "  after it, - sector missing, ! sector short, ? sector marked; . no file\n");
  EXPECT_EQ(parsed.out.substr(legend.size()), "[('MUS101', 3, '-')]\n");
  const std::string text = Run({"--map", path}).out;
  EXPECT_NE(text.find(legend), std::string::npos) << text;
  EXPECT_NE(Flat(text).find("track 76 C 38 H 0 R 3: sector missing"), std::string::npos) << text;
  EXPECT_NE(text.find("    track  76 B  B  B-"), std::string::npos) << text;
}

// Several images are judged as one set, in the order given. Undamaged disks may come in any order,
// but where two images hold the same disk the later one's files are kept, and the two copies are
// compared: equal bytes confirm a file, different ones leave it undecided.
TEST_F(CheckerVerdictTest, SetSplitOverSeveralImages) {
  // Counts the files kept from each image and names those that lost to another copy, with the
  // image and disk that replaced them. The file names are cut from the paths because the folder
  // differs from run to run.
  constexpr char kKept[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["verdict"]["text"])
for i, image in enumerate(d["images"]):
    kept = [f["name"] for disk in image["disks"] for f in disk["files"] if f["kept"]]
    print(i, image["image"].rsplit("/", 1)[-1], len(kept))
    for disk in image["disks"]:
        for f in disk["files"]:
            if f["overwrittenBy"] is not None:
                print(" ", f["name"], f["overwrittenByImage"], f["overwrittenBy"])
)";
  // The four are built with the same seed, 1, and shared by the cases, so b1.d88 in the last case
  // has the bytes that FullSet gives its disk 1, and its 7 files count as confirmed.
  const Bytes disks[] = {Disk(0), Disk(1), Disk(2), Disk(3)};
  // Kept counts follow the files of each disk, 1, 7, 14 and 12, which is why the whole set sums to
  // 34 in either order. When disk 1 comes again, its first copy keeps 0 and the later one 7, even
  // though that copy is damaged.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> images;
    int status;
    std::string verdict;
    std::vector<std::string> lines;
    std::string kept;  // the digest of the JSON after its verdict line
  } cases[] = {
      {"four images in chain order",
       {{"a0.d88", disks[0]}, {"a1.d88", disks[1]}, {"a2.d88", disks[2]}, {"a3.d88", disks[3]}},
       0,
       "set: complete, 34 of 34 files",
       {"a0.d88: 1 disk\n", "a1.d88: 1 disk\n", "a2.d88: 1 disk\n", "a3.d88: 1 disk\n"},
       "0 a0.d88 1\n1 a1.d88 7\n2 a2.d88 14\n3 a3.d88 12\n"},
      {"four images in reverse",
       {{"a3.d88", disks[3]}, {"a2.d88", disks[2]}, {"a1.d88", disks[1]}, {"a0.d88", disks[0]}},
       0,
       "set: complete, 34 of 34 files",
       {"a3.d88: 1 disk\n", "a0.d88: 1 disk\n"},
       "0 a3.d88 12\n1 a2.d88 14\n2 a1.d88 7\n3 a0.d88 1\n"},
      {"one disk missing",
       {{"a0.d88", disks[0]}, {"a1.d88", disks[1]}, {"a3.d88", disks[3]}},
       4,
       "set: incomplete, 20 of 34 files complete, 14 missing; disk 2 not found",
       {},
       "0 a0.d88 1\n1 a1.d88 7\n2 a3.d88 12\n"},
      {"a disk given twice, its later copy damaged",
       {{"a0.d88", disks[0]},
        {"a1.d88", disks[1]},
        {"a2.d88", disks[2]},
        {"a3.d88", disks[3]},
        {"b1.d88", Disk1WithHole()}},
       4,
       // The two reads hold other bytes of every file: the six that both
       // hold whole are undecided, the folder keeping the later's.
       "set: incomplete, 27 of 34 files complete, 6 undecided (first MUS100, kept from " +
           (dir_.path() / "b1.d88").string() +
           "), 1 partial; 0 files confirmed by more than one dump",
       {"  MUS101  complete  2816 bytes, overwritten by the disk at position 0 of ", "b1.d88,"},
       "0 a0.d88 1\n1 a1.d88 0\n  MUS100 4 0\n  MUS101 4 0\n  MUS102 4 0\n  MUS103 4 0\n"
       "  MUS104 4 0\n  MUS105 4 0\n  MUS106 4 0\n2 a2.d88 14\n3 a3.d88 12\n4 b1.d88 7\n"},
      {"one image of the whole set and one of a single disk",
       {{"set.d88", FullSet()}, {"b1.d88", disks[1]}},
       0,
       "set: complete, 34 of 34 files; 7 files confirmed by more than one dump",
       {"  MUS100  complete  1024 bytes, overwritten by the disk at position 0 of "},
       "0 set.d88 27\n  MUS100 1 0\n  MUS101 1 0\n  MUS102 1 0\n  MUS103 1 0\n  MUS104 1 0\n"
       "  MUS105 1 0\n  MUS106 1 0\n1 b1.d88 7\n"},
  };
  // For the damaged later copy, MUS101 is partial and not undecided, as its last copy is not
  // whole. The other six of disk 1 differ between the seeds 1 and 5, so 34 - 7 = 27 stay complete,
  // 6 are undecided and 1 is partial.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    // The order of the images is the order of the arguments, and with it which copy wins.
    for (const auto& [name, bytes] : c.images) {
      args.push_back(dir_.Write(name, bytes));
    }
    const ProcessResult result = Run(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Verdict(result.out), c.verdict);
    // Paths of the folder vary in length, and with them the places where lines wrap. The search
    // therefore runs on flattened text, and the expected parts are flattened the same way before
    // they are looked for and measured.
    const std::string flat = Flat(result.out);
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = flat.find(Flat(line), at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << result.out;
      at = found == std::string::npos ? at : found + Flat(line).size();
    }
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    std::vector<std::string> withJson = {"--json"};
    withJson.insert(withJson.end(), args.begin(), args.end());
    EXPECT_EQ(Run(withJson, options).status, c.status);
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, kKept, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    // The JSON's verdict must equal the joined text verdict, paths included.
    EXPECT_EQ(parsed.out, c.verdict + "\n" + c.kept);
  }
}

// The start of a file of another kind, padded with bytes of no pattern.
Bytes Foreign(const std::string& start, size_t size) {
  // A start that is already as long as size gets no padding, as with the empty zip: its 4 bytes of
  // signature and 18 zeros are the whole 22 bytes.
  Bytes bytes(start.begin(), start.end());
  for (size_t i = bytes.size(); i < size; ++i) {
    // The product is taken before the shift, so the byte comes from bits 13 to 20 of it. The
    // padding is the same on each run, and no run of it resembles text or empty space that could
    // be taken for another format.
    bytes.push_back(static_cast<uint8_t>(i * 2654435761U >> 13));
  }
  return bytes;
}

// A TeleDisk header of signature a b, closed by the CRC of its first ten
// bytes (polynomial 0xA097).
std::string TeleDiskHeader(char a, char b) {
  // A list of characters, so the zeros among them are kept; a plain string literal would end at
  // the first.
  std::string header = {a, b, 0, 0, 0x15, 0, 3, 0, 0, 2};
  uint16_t crc = 0;
  for (char c : header) {
    // The shift binds tighter than the exclusive or, so the byte enters at the top of the 16-bit
    // remainder, which is then worked off from its highest bit.
    crc = static_cast<uint16_t>(crc ^ static_cast<uint8_t>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // When the top bit is set, the remainder is shifted and the polynomial applied; otherwise it
      // is just shifted. The cast drops the bit that leaves the 16.
      crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0xA097 : crc << 1);
    }
  }
  // Low byte first. These two make the header 12 bytes long; they are added after the loop, so the
  // CRC does not cover itself.
  header += static_cast<char>(crc & 0xFF);
  header += static_cast<char>(crc >> 8);
  return header;
}

// An FDI image of a 2HD floppy: its 4,096-byte header, then the sectors.
Bytes FdiImage() {
  // 77 cylinders x 2 heads x 8 sectors x 1024 bytes, the numbers written into the header below.
  // With the 4096 bytes of header the file is 1265664 bytes long, so its size is not that of a raw
  // 2HD dump, and the format has to be known from the header.
  constexpr uint32_t kData = 1261568;
  Bytes image(4096 + kData, 0xE5);
  // Clears the header that the line above filled with 0xE5, so that the fields not set below are
  // zero.
  std::fill(image.begin(), image.begin() + 4096, 0);
  d88build::PutLE32(image, 4, 0x90);
  // The fields must agree with the image they describe: the header's length, the length of the
  // data, then sector size, sectors per track, heads and cylinders, each as 32 bits with the low
  // byte first.
  d88build::PutLE32(image, 8, 4096);
  d88build::PutLE32(image, 12, kData);
  d88build::PutLE32(image, 16, 1024);
  d88build::PutLE32(image, 20, 8);
  d88build::PutLE32(image, 24, 2);
  d88build::PutLE32(image, 28, 77);
  return image;
}

constexpr char kNoDisk[] = "  it holds no disk: look for the D88 image itself\n";
constexpr char kDecodeFlux[] =
    "  a flux capture holds no sectors yet: decode it into a D88 image first\n";
constexpr char kConvert[] = "  convert it to a D88 image first\n";

// A file of a known other format gets one sentence on what it is and, where something can be done,
// advice, in place of warnings about disks that it never held. The whole report is compared, so an
// extra warning line would fail the test.
TEST_F(CheckerVerdictTest, ForeignFilesGetOnePlainLine) {
  const struct {
    const char* what;
    // Starts that contain zero bytes are given to std::string with their length, since a literal
    // alone would end at the first zero. Some are written as two literals because a \x escape
    // takes as many hex digits as follow: the E of ELF, or the 7 after \xFD, would otherwise
    // become part of the byte.
    Bytes bytes;
    std::string said;    // after "IMAGE: "
    // PATH appears in commands that the user is to run, with NAME.d88 where no entry name could be
    // read. The zip with a named entry has its name at byte 30 of the local header, with its
    // length, 8, at byte 26; its apostrophe must come back quoted for the shell.
    std::string advice;  // the lines after it, the image's path as PATH
    std::string kind;
    // The default suits files of at least one disk header's length. The empty zip, at 22 bytes, is
    // shorter than that and replaces it with "the image holds no disk".
    std::string verdict =
        "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not found";
  } cases[] = {
      {"a zip archive", ZipLike(), "not a D88 image: it looks like a zip archive\n",
       "  take the image out first:\n    set -o pipefail; unzip -p PATH NAME.d88 | kalmido-info "
       "-\n",
       "zip"},
      {"a zip whose first entry is named",
       Foreign(std::string("PK\x03\x04", 4) + std::string(22, '\0') + std::string("\x08\0\0\0", 4) +
                   "it's.d88",
               30000),
       "not a D88 image: it looks like a zip archive\n",
       "  take the image out first:\n    set -o pipefail; unzip -p PATH 'it'\\''s.d88' | "
       "kalmido-info -\n",
       "zip"},
      {"gzip-compressed data", Foreign(std::string("\x1F\x8B\x08\x00", 4), 30000),
       "not a D88 image: it looks like gzip-compressed data\n",
       "  uncompress it first:\n    set -o pipefail; gzip -dc PATH | kalmido-info -\n", "gzip"},
      {"a 7z archive", Foreign("7z\xBC\xAF\x27\x1C", 30000),
       "not a D88 image: it looks like a 7z archive\n",
       "  take the image out first:\n    set -o pipefail; 7z x -so PATH NAME.d88 | kalmido-info "
       "-\n",
       "7z"},
      {"an LHA archive", Foreign("\x2A\x4C-lh5-", 30000),
       "not a D88 image: it looks like an LHA archive\n",
       "  take the image out first:\n    set -o pipefail; lha pq PATH NAME.d88 | kalmido-info -\n",
       "lha"},
      {"a program",
       Foreign(std::string("\x7F"
                           "ELF\x02\x01\x01\x00",
                           8),
               140000),
       "not a D88 image: it looks like an executable program (ELF)\n", "", "elf"},
      {"text", Bytes(3000, 'a'), "not a D88 image: it looks like text\n", "", "text"},
      {"a raw dump of a 2DD floppy", Foreign("", 655360),
       "not a D88 image: its size is that of a raw sector dump of a 2DD floppy (80\n"
       "  cylinders, 2 heads, 16 sectors of 256 bytes)\n",
       "  such a dump holds no D88 headers: convert it to a D88 image first\n", "raw-sectors"},
      {"an HDM image", Foreign("", 1261568),
       "not a D88 image: its size is that of a raw sector dump of a 2HD floppy (an HDM\n"
       "  image: 77 cylinders, 2 heads, 8 sectors of 1024 bytes)\n",
       "  such a dump holds no D88 headers: convert it to a D88 image first\n", "raw-sectors"},
      {"an empty zip archive", Foreign(std::string("PK\x05\x06", 4) + std::string(18, '\0'), 22),
       "not a D88 image: it looks like an empty zip archive\n",
       "  it holds no file, so no image either\n", "empty-zip",
       "set: incomplete, 0 of 34 files complete, 34 missing; the image holds no disk"},
      {"a RAR archive", Foreign("Rar!\x1A\x07\x01", 30000),
       "not a D88 image: it looks like a RAR archive\n",
       "  take the image out first:\n    set -o pipefail; unrar p -inul PATH NAME.d88 | "
       "kalmido-info "
       "-\n",
       "rar"},
      {"bzip2-compressed data", Foreign("BZh91AY&SY", 30000),
       "not a D88 image: it looks like bzip2-compressed data\n",
       "  uncompress it first:\n    set -o pipefail; bzip2 -dc PATH | kalmido-info -\n", "bzip2"},
      {"xz-compressed data",
       Foreign(std::string("\xFD"
                           "7zXZ\0",
                           6),
               30000),
       "not a D88 image: it looks like xz-compressed data\n",
       "  uncompress it first:\n    set -o pipefail; xz -dc PATH | kalmido-info -\n", "xz"},
      {"zstd-compressed data", Foreign("\x28\xB5\x2F\xFD", 30000),
       "not a D88 image: it looks like zstd-compressed data\n",
       "  uncompress it first:\n    set -o pipefail; zstd -dc PATH | kalmido-info -\n", "zstd"},
      {"a PNG picture", Foreign("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 30000),
       "not a D88 image: it looks like a PNG picture\n", kNoDisk, "png"},
      {"a JPEG picture", Foreign("\xFF\xD8\xFF\xE0\0\x10JFIF", 30000),
       "not a D88 image: it looks like a JPEG picture\n", kNoDisk, "jpeg"},
      {"a GIF picture of 1987", Foreign("GIF87a", 30000),
       "not a D88 image: it looks like a GIF picture\n", kNoDisk, "gif"},
      {"a GIF picture of 1989", Foreign("GIF89a", 30000),
       "not a D88 image: it looks like a GIF picture\n", kNoDisk, "gif"},
      {"a PDF document", Foreign("%PDF-1.4\n", 30000),
       "not a D88 image: it looks like a PDF document\n", kNoDisk, "pdf"},
      {"an SCP flux capture", Foreign("SCP\x19\x04\0\x53", 30000),
       "not a D88 image: it looks like a flux capture (SCP)\n", kDecodeFlux, "scp"},
      {"an HFE flux capture", Foreign("HXCPICFE", 30000),
       "not a D88 image: it looks like a flux capture (HFE)\n", kDecodeFlux, "hfe"},
      {"an HFE flux capture, third version", Foreign("HXCHFEV3", 30000),
       "not a D88 image: it looks like a flux capture (HFE)\n", kDecodeFlux, "hfe"},
      {"a KryoFlux stream", Foreign(std::string("\x0D\x04\x2A\0host_date=2024.01.01", 24), 30000),
       "not a D88 image: it looks like a flux capture (KryoFlux stream)\n", kDecodeFlux,
       "kryoflux"},
      {"a KryoFlux stream named first",
       Foreign(std::string("\x0D\x04\x2A\0name=KryoFlux DiskSystem", 28), 30000),
       "not a D88 image: it looks like a flux capture (KryoFlux stream)\n", kDecodeFlux,
       "kryoflux"},
      {"an IPF flux capture", Foreign(std::string("CAPS\0\0\0\x0C", 8), 30000),
       "not a D88 image: it looks like a flux capture (IPF)\n", kDecodeFlux, "ipf"},
      {"an IMD image", Foreign("IMD 1.18: 01/01/2024 00:00:00\r\n\x1A", 30000),
       "not a D88 image: it looks like a sector image of another format (IMD)\n", kConvert, "imd"},
      {"a TeleDisk image", Foreign(TeleDiskHeader('T', 'D'), 30000),
       "not a D88 image: it looks like a sector image of another format (TeleDisk, TD0)\n",
       kConvert, "td0"},
      {"a TeleDisk image, compressed", Foreign(TeleDiskHeader('t', 'd'), 30000),
       "not a D88 image: it looks like a sector image of another format (TeleDisk, TD0)\n",
       kConvert, "td0"},
      {"a DSK image", Foreign("MV - CPCEMU Disk-File\r\nDisk-Info\r\n", 30000),
       "not a D88 image: it looks like a sector image of another format (DSK or EDSK)\n", kConvert,
       "dsk"},
      {"an EDSK image", Foreign("EXTENDED CPC DSK File\r\nDisk-Info\r\n", 30000),
       "not a D88 image: it looks like a sector image of another format (DSK or EDSK)\n", kConvert,
       "dsk"},
      {"an NFD image", Foreign(std::string("T98FDDIMAGE.R0\0", 15), 30000),
       "not a D88 image: it looks like an emulator's image of another format (NFD)\n", kConvert,
       "nfd"},
      {"an FDI image", FdiImage(),
       "not a D88 image: it looks like an emulator's image of another format (FDI)\n", kConvert,
       "fdi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.Write("f", c.bytes);
    const ProcessResult result = Run({path});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, "");
    std::string advice = c.advice;
    const size_t at = advice.find("PATH");
    // Text, programs and pictures have no command in their advice, so PATH is absent and the
    // advice is used as it stands.
    if (at != std::string::npos) {
      advice.replace(at, 4, path);
    }
    // Wrapped where the path makes it long; a command stays whole on its line.
    EXPECT_EQ(Flat(result.out), Flat(path + ": " + c.said + advice + c.verdict + "\n"));
    const size_t command = advice.find("    set -o pipefail");
    if (command != std::string::npos) {
      EXPECT_NE(result.out.find(advice.substr(command)), std::string::npos) << result.out;
    }
    // The JSON may also hold disk warnings for these files, so the search asks for the kind alone,
    // between line ends so that zip does not match empty-zip.
    const std::string digest = JsonDigest({path}, 4);
    EXPECT_NE(digest.find("\nforeign " + c.kind + "\n"), std::string::npos) << digest;
  }
}

// Disk 1 whose other track entries all point into one run of 65,535
// empty records, each 16 bytes further into it.
Bytes EndlessTracks() {
  // Starts from a disk whose own tracks are sound. The run of records is added behind it, so
  // nothing that the files of the set need is overwritten.
  Bytes disk = d88build::SetDisk(1, 1).Build();
  const size_t runStart = disk.size();
  for (int k = 0; k < 65535; ++k) {
    Bytes record(d88::kSectorHeaderSize, 0xFF);
    // A count of 65535 is the largest the 16-bit field can hold. With no data after it, each
    // record is 16 bytes long, so the whole run takes about 1 MiB and yet gives each track that
    // points into it tens of thousands of records to walk.
    d88build::PutLE16(record, d88::kRecordSectorCountOffset, 65535);
    d88build::PutLE16(record, d88::kRecordDataSizeOffset, 0);
    disk.insert(disk.end(), record.begin(), record.end());
  }
  for (int track = 1; track < d88::kTrackCount; ++track) {
    // The data tracks keep their entries, and track 0 is left out by the start of the loop, so
    // disk 1 is still recognised and its files can be read in full.
    if (track < d88build::kFirstDataTrack || track > d88build::kLastDataTrack) {
      // Entries 16 bytes apart make each track start one record later than the last, so the
      // offsets rise and no two are the same while the tracks still share nearly all of their
      // records.
      d88build::PutLE32(disk, d88build::TrackEntryOffset(track),
                        static_cast<uint32_t>(runStart + 16 * static_cast<size_t>(track)));
    }
  }
  // Comes last, when the length is final. With the old size the new track offsets would lie past
  // the end of the disk and would not be followed at all.
  d88build::PutLE32(disk, d88::kDiskSizeOffset, static_cast<uint32_t>(disk.size()));
  return disk;
}

// The budget of 262140 steps is 4 x 65535, so tracks 1 to 4 nearly use it up. Not surveyed are
// tracks 6 to 163 without 75 to 77, which hold disk 1's files: 158 - 3 = 155. Those three must be
// read whatever the budget, so the 7 files stay complete.
TEST_F(CheckerVerdictTest, EndlessTracksSpendABudgetNotTheVerdict) {
  const std::string path = dir_.Write("endless.d88", EndlessTracks());
  const ProcessResult result = Run({path});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Verdict(result.out),
            "set: incomplete, 7 of 34 files complete, 27 missing; disks 0, 2, 3 not found");
  EXPECT_NE(result.out.find("  MUS101  complete  2816 bytes\n"), std::string::npos);
  EXPECT_NE(Flat(result.out)
                .find("warning: 155 tracks not surveyed (first: track 6): the disk's "
                      "budget of 262140 record steps was spent; the catalogued "
                      "tracks were all read"),
            std::string::npos)
      << result.out;
  // The spent budget must reach the JSON too, as a warning of the disk at position 0.
  EXPECT_NE(JsonDigest({path}, 4).find("\n0 tracks-not-surveyed\n"), std::string::npos);
}

TEST_F(CheckerVerdictTest, StandardInputAndShownNames) {
  const std::string image = dir_.Write("set.d88", FullSet());
  // Seed 0 matches disk 0 of FullSet, so the two copies of DEMO agree. With another seed they
  // would differ, DEMO would be undecided and the status below would not be 0.
  const std::string disk0 = dir_.Write("disk0.d88", Disk(0, 0));
  // "-" reads standard input, a pipe here; its report names it so.
  const ProcessResult piped = d88test::RunProcess(
      "/bin/sh", {"sh", "-c", R"(cat "$1" | "$0" - "$2")", kInfo, disk0, image}, work_);
  // The shell returns the status of the last command of the pipe, which is the tool.
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  // rfind with position 0 can match at the start alone, so this asks that the report begins with
  // these words.
  EXPECT_EQ(piped.out.rfind("standard input: 1 disk\n", 0), 0U) << piped.out;
  EXPECT_NE(Flat(piped.out).find(
                "DEMO complete 4096 bytes, overwritten by the disk at position 0 of " + image),
            std::string::npos)
      << piped.out;
  // Control bytes of a path never reach the terminal as they are.
  const std::string odd = dir_.Write("\x1B[2J\x9B.d88", Disk(0));
  const ProcessResult shown = Run({odd});
  EXPECT_EQ(shown.out.rfind(dir_.path().string() + "/\\x1B[2J\\x9B.d88: 1 disk\n", 0), 0u)
      << shown.out;
  // The same bytes must be escaped on standard error as well. The added x makes a path that does
  // not exist.
  const ProcessResult absent = Run({odd + "x"});
  EXPECT_EQ(absent.err, kInfo + ": cannot open " + dir_.path().string() +
                            "/\\x1B[2J\\x9B.d88x: No such file or directory\n");
  // IMAGE P lists the tracks, unless a file is named P.
  EXPECT_EQ(Run({image, "3"}).out, Run({"--tracks", "3", image}).out);
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // before the tool starts. Now 3 could mean either, and the tool refuses with status 1 instead of
  // choosing.
  std::ofstream(work_ / "3") << "a file named 3";
  const ProcessResult both = Run({image, "3"});
  fs::remove(work_ / "3");
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, kInfo +
                          ": 3 is both a disk position and a file: say --tracks 3, or ./3 for "
                          "the file\n");
}

// The disks found past a broken header are facts of their own in the
// JSON, by offset, for a pipe as for a file.
TEST_F(CheckerVerdictTest, DisksPastABrokenHeaderAreFoundOnAPipe) {
  constexpr char kFound[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
image = d["images"][0]
# No file of a disk off the chain is one the folder keeps.
print(image["diskCount"], [(f["offset"], f["pastBrokenHeader"], f["index"],
       f["boot"]["recognisedAs"], any(x["kept"] for x in f["files"])) for f in image["foundDisks"]])
print(d["verdict"]["disksFound"], image["disks"][1]["pastBrokenHeader"])
)";
  // Disk 0 is as long as its neighbours, so its size is the offset of disk 1, whose size field
  // becomes 0. The chain breaks there, at 131520.
  const std::string image =
      dir_.Write("image.d88", WithLE32(FullSet(), Disk(0).size() + d88::kDiskSizeOffset, 0));
  const std::string json = (dir_.path() / "report.json").string();
  // In the script $0 is the tool, $1 the image and $2 the report. A pipe cannot be read twice, so
  // the disks behind the break have to be found without going back to a file.
  const ProcessResult piped = d88test::RunProcess(
      "/bin/sh", {"sh", "-c", "cat \"$1\" | \"$0\" --json - > \"$2\"", kInfo, image, json}, work_);
  EXPECT_EQ(piped.status, 4);
  EXPECT_EQ(piped.err, "");
  const ProcessResult parsed =
      d88test::ReadReport(kPython, d88test::kInfoSchema, kFound, json, {}, dir_.path());
  EXPECT_EQ(parsed.err, "");
  // The count of 64 is disk 0 and the 63 headers that make no sense. Disks 2 and 3 are found at
  // 263040 and 394560 with the break's offset and no index, as they have no position in the chain.
  // None of their files is kept, and disksFound names disk 0 alone.
  EXPECT_EQ(parsed.out,
            "64 [(263040, 131520, None, 2, False), (394560, 131520, None, 3, False)]\n[0] "
            "None\n");
}

// The advice for a zip names every entry that looks like an image, in
// the zip's order, and the real file as one shell word, in the text and
// the JSON alike. A zip of several images is taken out into a folder named
// after it, each image a file of its own, so that their copies are
// compared; run as it stands, the command yields what the images hold.
TEST_F(CheckerVerdictTest, ZipAdviceKeepsEveryImageOfTheZipApart) {
  // A command of null in the JSON prints as None, which the cases use for a zip that gets words
  // but no command.
  constexpr char kCommand[] = R"(
import json, sys
print(json.load(open(sys.argv[1], encoding="utf-8"))["images"][0]["foreign"]["command"])
)";
  const Bytes notes = {'n', 'o', 't', 'e', 's', '\n'};
  // The folder takes the zip's name without .zip, or unzipped when there is nothing to strip, as a
  // folder odd could not stand beside the file odd. For unzip an entry's [ is escaped, being a
  // pattern there, but not in the path given to kalmido-info. The control byte is written in
  // octal, \001, because \x01b would take the b as a hex digit.
  const struct {
    const char* what;
    std::string name;  // of the zip, in the folder the tool runs in
    std::vector<std::pair<std::string, Bytes>> entries;
    std::string words;
    std::string command;  // "None": none
    std::string verdict;  // of the command's run
  } cases[] = {
      {"three reads of disk 1 and a text",
       "reads.zip",
       {{"read1.d88", Disk(1)}, {"notes.txt", notes}, {"read2.d88", Disk(1)}, {"b.D88", Disk(1)}},
       "take the image out first",
       "mkdir -p reads && unzip -q -o -d reads reads.zip read1.d88 read2.d88 b.D88 && kalmido-info "
       "reads/read1.d88 reads/read2.d88 reads/b.D88",
       // The three entries hold the same bytes: one read, confirming nothing.
       "set: incomplete, 7 of 34 files complete, 27 missing; disks 0, 2, 3 not found"},
      {"no entry named as an image",
       "it's.zip",
       {{"notes.txt", notes}, {"disk 1", Disk(1)}},
       "no entry is named as a D88 image; take the image out first",
       "mkdir -p 'it'\\''s' && unzip -q -o -d 'it'\\''s' 'it'\\''s.zip' notes.txt 'disk 1' && "
       "kalmido-info 'it'\\''s/notes.txt' 'it'\\''s/disk 1'",
       "set: incomplete, 7 of 34 files complete, 27 missing; disks 0, 2, 3 not found"},
      {"a zip of no extension, an entry named like unzip's pattern",
       "odd",
       {{"r[1].d68", Disk(2)}, {"r1.d68", Disk(2)}},
       "take the image out first",
       "mkdir -p unzipped && unzip -q -o -d unzipped odd 'r\\[1].d68' r1.d68 && kalmido-info "
       "'unzipped/r[1].d68' unzipped/r1.d68",
       "set: incomplete, 14 of 34 files complete, 20 missing; disks 0, 1, 3 not found"},
      {"one image, and a control byte in the zip's name",
       "a\001b.zip",
       {{"disk1.d88", Disk(1)}},
       "take the image out first",
       "set -o pipefail; unzip -p $'a\\x01b.zip' disk1.d88 | kalmido-info -",
       "set: incomplete, 7 of 34 files complete, 27 missing; disks 0, 2, 3 not found"},
      {"an entry that unzip would write outside the folder",
       "up.zip",
       {{"../up.d88", Disk(1)}, {"down.d88", Disk(1)}},
       "take the image out first",
       "None",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The zip goes into the folder the tool runs in, so it can be named without a path and the
    // commands stay the same from run to run.
    dir_.Write("work/" + c.name, StoredZip(c.entries));
    const ProcessResult result = Run({c.name});
    EXPECT_EQ(result.status, 4);
    // The words end in a colon just when a command follows, and the command must stand on one
    // line, ready to be copied.
    const std::string advice =
        c.command == "None" ? "  " + c.words + "\n" : "  " + c.words + ":\n    " + c.command + "\n";
    EXPECT_NE(result.out.find(advice), std::string::npos) << result.out;
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    EXPECT_EQ(Run({"--json", c.name}, options).status, 4);
    const ProcessResult parsed =
        d88test::ReadReport(kPython, d88test::kInfoSchema, kCommand, json, {}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    EXPECT_EQ(parsed.out, c.command + "\n");
    // The texts are checked in any case; the command is run only where unzip is installed. The zip
    // with ../up.d88 has no command, so there is nothing to run.
    if (c.command == "None" || access("/usr/bin/unzip", X_OK) != 0) {
      continue;
    }
    // The folder's command is plain sh; the pipe's needs pipefail.
    const std::string shell = c.command.rfind("set -o pipefail", 0) == 0 ? "/bin/bash" : "/bin/sh";
    // The advice calls kalmido-info by its bare name. Putting the folder of the tested program
    // first on PATH makes sure that this one is run and not an installed one.
    const std::string bin = fs::path(kInfo).parent_path().string();
    const ProcessResult advised =
        d88test::RunProcess(shell, {shell, "-c", "PATH=\"$0:$PATH\"; " + c.command, bin}, work_);
    // Carries the command's error output along, since a quoting mistake shows there and leaves the
    // verdict empty.
    EXPECT_EQ(Verdict(advised.out), c.verdict) << advised.err;
  }
  // A zip on standard input: unzip reads a file, so the advice keeps it in one.
  const std::string zip = dir_.Write("piped.zip", StoredZip({{"disk1.d88", Disk(1)}}));
  const ProcessResult piped =
      d88test::RunProcess("/bin/sh", {"sh", "-c", "\"$0\" - < \"$1\"", kInfo, zip}, work_);
  EXPECT_NE(piped.out.find("  keep it in a file (ARCHIVE below), then take the image out first:\n"
                           "    set -o pipefail; unzip -p ARCHIVE disk1.d88 | kalmido-info -\n"),
            std::string::npos)
      << piped.out;
}

// An image that cannot be opened is named with its reason; the others are
// still reported and judged, and the status says one was not read.
TEST_F(CheckerVerdictTest, AnImageThatCannotBeOpenedDoesNotEndTheRun) {
  // The second line compares the JSON's verdict with the one from the text run, given as
  // sys.argv[2], so the part about images not read must be the same in both.
  constexpr char kNotRead[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print([(i["image"].rsplit("/", 1)[-1], i["openError"], i["diskCount"]) for i in d["images"]])
print([p.rsplit("/", 1)[-1] for p in d["verdict"]["notRead"]], d["verdict"]["text"] == sys.argv[2])
)";
  const std::string set = dir_.Write("set.d88", FullSet());
  const std::string absent = (dir_.path() / "absent.d88").string();
  const std::string folder = dir_.path().string();
  const std::string one = dir_.Write("one.d88", Disk(1));
  // The unreadable image stands after, before and in place of a good one, so its place cannot
  // matter. A folder given as an image fails with a reason of its own, unlike a path that does not
  // exist.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
    std::string out;  // the report, the folder's path as DIR
    // Compared as the start of the digest. The first case gives both lines and with them the check
    // of the verdict; the other two stop after the list of images.
    std::string json;
  } cases[] = {
      {"after an image of the whole set",
       {set, absent},
       kInfo + ": cannot open " + absent + ": No such file or directory\n",
       "DIR/absent.d88: not read: it cannot be opened: No such file or directory\n"
       "set: complete, 34 of 34 files; not read: DIR/absent.d88\n",
       "[('set.d88', None, 4), ('absent.d88', 'No such file or directory', 0)]\n"
       "['absent.d88'] True\n"},
      {"before an image of one disk",
       {folder, one},
       kInfo + ": cannot open " + folder + ": Is a directory\n",
       "DIR: not read: it cannot be opened: Is a directory\nDIR/one.d88: 1 disk\n",
       "[('" + folder.substr(folder.rfind('/') + 1) +
           "', 'Is a directory', 0), ('one.d88', None, 1)]\n"},
      {"alone",
       {absent},
       kInfo + ": cannot open " + absent + ": No such file or directory\n",
       "DIR/absent.d88: not read: it cannot be opened: No such file or directory\n"
       "set: incomplete, 0 of 34 files complete, 34 missing; disks 0, 1, 2, 3 not\n"
       "  found; not read: DIR/absent.d88\n",
       "[('absent.d88', 'No such file or directory', 0)]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult result = Run(c.args);
    // Status 1 outranks the verdict: it is returned where the set is complete without the absent
    // image, and where it is not.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    std::string out = c.out;
    for (size_t at = out.find("DIR"); at != std::string::npos; at = out.find("DIR", at)) {
      out.replace(at, 3, folder);
    }
    const std::string flat = Flat(result.out);
    // Looks for the text anywhere in the report, as the second case expects just its first lines.
    EXPECT_NE(flat.find(Flat(out)), std::string::npos) << result.out;
    const std::string json = (dir_.path() / "report.json").string();
    d88test::RunOptions options;
    options.stdoutPath = json;
    std::vector<std::string> withJson = {"--json"};
    withJson.insert(withJson.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(withJson, options).status, 1);
    const ProcessResult parsed = d88test::ReadReport(kPython, d88test::kInfoSchema, kNotRead, json,
                                                     {Verdict(result.out)}, dir_.path());
    EXPECT_EQ(parsed.err, "");
    EXPECT_EQ(parsed.out.substr(0, c.json.size()), c.json);
  }
}

// Output that is lost must not pass for success, even for options that print a few fixed lines and
// read no image.
TEST_F(CheckerVerdictTest, LostOutputOfHelpAndVersion) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--version"}}) {
    SCOPED_TRACE(args[0]);
    d88test::RunOptions options;
    // On Linux this device refuses each write with "No space left on device", so the failure needs
    // no full disk.
    options.stdoutPath = "/dev/full";
    const ProcessResult result = Run(args, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, kInfo + ": cannot write standard output: No space left on device\n");
  }
}

// The sentences the page shows come from the JSON, each as the text
// report says it.
TEST_F(CheckerVerdictTest, JsonCarriesTheReportsSentences) {
  // Prints the runs of headers that make no sense first, with their positions in front, then
  // sentences that should stand in the text report word for word.
  constexpr char kSentences[] = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
image = d["images"][0]
for run in image["implausibleRuns"]:
    print(run["first"], run["last"], run["text"])
print(image["warnings"][0]["message"])
print(d["verdict"]["text"])
)";
  // A size of 100 is below the 688 bytes of a header. One small image then yields a run of such
  // headers, a warning and a verdict, one of each kind of sentence.
  const std::string path = dir_.Write("small.d88", WithLE32(Disk(0), d88::kDiskSizeOffset, 100));
  const ProcessResult text = Run({path});
  const std::string json = (dir_.path() / "report.json").string();
  d88test::RunOptions options;
  options.stdoutPath = json;
  EXPECT_EQ(Run({"--json", path}, options).status, 4);
  const ProcessResult parsed =
      d88test::ReadReport(kPython, d88test::kInfoSchema, kSentences, json, {}, dir_.path());
  EXPECT_EQ(parsed.err, "");
  std::istringstream lines(parsed.out);
  std::string run;
  // The first line is taken off separately, because its positions "0 63 " are not part of the
  // sentence.
  std::getline(lines, run);
  EXPECT_EQ(run.rfind("0 63 disks at positions 0 to 63: 64 headers that make no sense", 0), 0u)
      << run;
  for (std::string line; std::getline(lines, line);) {
    // Flattened on both sides, since the JSON gives a sentence unbroken and the text report wraps
    // it.
    EXPECT_NE(Flat(text.out).find(Flat(line)), std::string::npos) << line;
  }
  // Leaves off the five characters of "0 63 " so that the sentence alone is looked for.
  EXPECT_NE(Flat(text.out).find(Flat(run.substr(5))), std::string::npos) << run;
}

// A read that fails while the chain is found may hide the disk asked for:
// the listing says so first, and its status is that of a failed read.
TEST_F(CheckerVerdictTest, ListingSaysAChainReadFailureFirst) {
  // strace makes one chosen read of the image fail, which a file on disk would not do on request.
  // -P limits this to calls on the image, the trace goes to /dev/null so that it does not mix with
  // the tool's errors, and leak detection is off because it does not work under a tracer.
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  const std::string image = dir_.Write("set.d88", FullSet());
  // The third read of the image is the one that looks for disk 1's header,
  // after the look for a capture's signature and the chain's first.
  const ProcessResult result = d88test::RunProcess(
      strace,
      {strace, "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", "/dev/null", "-P", image, "-e",
       "trace=pread64", "-e", "inject=pread64:error=EIO:when=3", kInfo, "--tracks", "3", image},
      work_);
  // Status 3 stands for a failed read, ahead of the plain answer that there is no disk at position
  // 3. Nothing goes to standard output, so a script cannot take a partial listing for a whole one.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  // The read error must come first, as it explains the second line: the chain ended at 131520 with
  // one disk known, although the image holds four.
  EXPECT_EQ(result.err, kInfo + ": cannot read " + image +
                            " at offset 131520: Input/output error\n" + kInfo +
                            ": no disk at position 3 in " + image + ", which holds 1\n");
}

}  // namespace
