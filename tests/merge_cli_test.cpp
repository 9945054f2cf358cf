// kalmido-merge as its users run it: dumps of the set built in code, each
// with its own damage, merged in a temporary folder; the report, the exit
// status, and the merged image read back by kalmido-info and cut by
// kalmido-extract.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imagebuilder/kalmidoset.h"
#include "tests/support/expectedset.h"
#include "tests/support/harness.h"
#include "tests/support/reportschema.h"
#include "tests/support/storedzip.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using d88test::ExpectedFile;
using d88test::kSetFiles;
using d88test::ProcessResult;

const std::string kMerge = KALMIDO_MERGE;
const std::string kInfo = KALMIDO_INFO;
const std::string kExtract = KALMIDO_EXTRACT;
const std::string kPython = KALMIDO_PYTHON;
// A fixed path, looked up before use: the tests that need failing reads are skipped where it
// cannot be executed.
const std::string kStrace = "/usr/bin/strace";

// What an imaging drive leaves on a sector it could not read cleanly: the
// status of a data CRC error.
constexpr uint8_t kCrcError = 0xB0;

enum class Damage {
  kMarked,        // the drive marked it; its bytes are right
  kZeroed,        // its bytes are wrong and nothing says so
  kZeroedMarked,  // wrong and marked
  kMissing,       // the drive found no such sector
  kFlipped,       // one byte wrong and nothing says so: a boot sector names no disk
  kRepeated,      // stored again and again before the rest of its track
  kEmptyMarked,   // marked, and no data bytes at all
  kCrowdedAfter,  // its track goes on with more identifiers than a walk of old could hold
};

// How often a repeated record stands on its track: more records than a
// track has room for identifiers.
constexpr int kRepeats = 284;
// Distinct identifiers, without data, after the rest of a crowded track:
// over twice the room of the table that once held a track's identifiers.
constexpr int kCrowd = 600;

// The track is the index in the image, 2 * C + H, so C 37 H 1 is 75. The sector is named by its R
// and not by its place in the track.
struct Change {
  int disk;
  int track;
  int r;
  Damage damage;
};

// The first sectors of MUS101 (track 75: C 37 H 1), MUS205 and MUS307.
constexpr Change kMus101(Damage damage) { return {1, 75, 11, damage}; }
constexpr Change kMus205(Damage damage) { return {2, 53, 14, damage}; }
constexpr Change kMus307(Damage damage) { return {3, 73, 5, damage}; }
constexpr Change kBoot(int disk, Damage damage) { return {disk, 0, 1, damage}; }
// The first sector of MUS203 (track 52: C 26 H 0) and one of MUS307's.
constexpr Change kMus203(Damage damage) { return {2, 52, 3, damage}; }
constexpr Change kMus307Late(Damage damage) { return {3, 74, 8, damage}; }

// The records of a track of disk `disk` as the set holds them.
std::vector<d88build::Sector> SetTrack(int disk, int track) {
  // The disk number is also the seed, as in Dump, so an unchanged track equals the one SetDisk
  // made. Every disk has 481 sectors: 30 tracks of 16, and the boot sector.
  if (track != 0) {
    return d88build::StandardSectors(track, disk);
  }
  return {d88build::BootRecord(disk == 0
                                   ? d88build::SystemBootSector()
                                   : d88build::BootSectorWithSum(d88build::SetDiskSum(disk)))};
}

void Apply(std::vector<d88build::Sector>& sectors, const Change& change) {
  for (auto it = sectors.begin(); it != sectors.end(); ++it) {
    if (it->r != change.r) {
      continue;
    }
    switch (change.damage) {
      case Damage::kMissing:
        sectors.erase(it);
        return;
      case Damage::kZeroedMarked:
        it->status = kCrcError;
        [[fallthrough]];
      case Damage::kZeroed:
        it->data.assign(it->data.size(), 0);
        return;
      case Damage::kMarked:
        it->status = kCrcError;
        return;
      case Damage::kFlipped:
        it->data[128] ^= 0x55;
        return;
      case Damage::kEmptyMarked:
        it->status = kCrcError;
        it->data.clear();
        return;
      case Damage::kCrowdedAfter: {
        const uint8_t c = it->c;
        const uint8_t h = it->h;
        for (int k = 0; k < kCrowd; ++k) {
          d88build::Sector crowd;
          crowd.c = c;
          crowd.h = h;
          crowd.r = static_cast<uint8_t>(k);
          crowd.n = static_cast<uint8_t>(8 + k / 256);
          sectors.push_back(crowd);
        }
        return;
      }
      case Damage::kRepeated: {
        const d88build::Sector repeat = *it;
        sectors.insert(sectors.begin(), kRepeats - 1, repeat);
        return;
      }
    }
  }
}

// The set as one dump, disk d carrying seed d, with the changes made.
Bytes Dump(const std::vector<Change>& changes) {
  std::vector<Bytes> disks;
  for (int disk = 0; disk <= 3; ++disk) {
    d88build::DiskBuilder builder = d88build::SetDisk(disk, disk);
    for (const Change& change : changes) {
      if (change.disk == disk) {
        // A track is handed over whole, so it is rebuilt from the undamaged sectors with all of
        // its changes applied. Adding them one at a time would leave only the last. Two changes on
        // one track build it twice, with the same result.
        std::vector<d88build::Sector> sectors = SetTrack(disk, change.track);
        for (const Change& other : changes) {
          if (other.disk == disk && other.track == change.track) {
            Apply(sectors, other);
          }
        }
        builder.AddTrack(change.track, sectors);
      }
    }
    disks.push_back(builder.Build());
  }
  return d88build::Concat(disks);
}

// The set as one dump whose disk 1 header says its size is 0: the chain
// goes no further, and disks 2 and 3 lie intact past that header.
Bytes DumpWithBrokenDisk1Header() {
  Bytes dump = Dump({});
  // Disk 1 begins where disk 0 ends: 688 bytes of header and 481 records of 272 make 131520, the
  // offset the report gives for the broken header. Disks 2 and 3 follow at 263040 and 394560.
  const size_t disk1At = d88build::SetDisk(0, 0).Build().size();
  d88build::PutLE32(dump, disk1At + d88::kDiskSizeOffset, 0);
  return dump;
}

// A disk a formatter left: every sector 0xE5, the boot sector marked, and
// one sector that happens to hold what disk 2 holds there.
Bytes BlankDiskSharingOneSector() {
  constexpr uint8_t kFormatterFill = 0xE5;
  d88build::DiskBuilder builder;
  d88build::Sector boot =
      d88build::BootRecord(Bytes(d88build::kStandardSectorSize, kFormatterFill));
  boot.status = kCrcError;
  builder.AddTrack(0, {boot});
  for (int track = d88build::kFirstDataTrack; track <= d88build::kLastDataTrack; ++track) {
    std::vector<d88build::Sector> sectors = d88build::StandardSectors(track, 2);
    for (d88build::Sector& sector : sectors) {
      if (track != kMus203(Damage::kMarked).track || sector.r != kMus203(Damage::kMarked).r) {
        sector.data.assign(sector.data.size(), kFormatterFill);
      }
    }
    builder.AddTrack(track, sectors);
  }
  return builder.Build();
}

// Sixteen disks whose boot sectors make them disk 1 and that hold nothing
// else: as many as are weighed of one disk.
Bytes SixteenBootSectorsOfDisk1() {
  d88build::DiskBuilder builder;
  builder.AddTrack(0, {d88build::BootRecord(d88build::BootSectorWithSum(d88build::SetDiskSum(1)))});
  return d88build::Concat(std::vector<Bytes>(16, builder.Build()));
}

class MergeTest : public ::testing::Test {
 protected:
  // The program's path is put in front as its own first argument. The run takes place in the
  // temporary folder, so tests can give bare file names and find them unchanged in the messages.
  ProcessResult Run(const std::string& program, std::vector<std::string> args,
                    const d88test::RunOptions& options = {}) {
    args.insert(args.begin(), program);
    return d88test::RunProcess(program, args, dir_.path(), options);
  }

  // Writes the dumps as dump1.d88, dump2.d88, ... and returns their names.
  std::vector<std::string> WriteDumps(const std::vector<Bytes>& dumps) {
    // The order of the dumps matters: the report numbers them as they stand on the command line,
    // and a tie between copies goes to the earliest.
    std::vector<std::string> names;
    for (size_t i = 0; i < dumps.size(); ++i) {
      names.push_back("dump" + std::to_string(i + 1) + ".d88");
      dir_.Write(names.back(), dumps[i]);
    }
    return names;
  }

  ProcessResult Merge(const std::vector<Bytes>& dumps,
                      const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"-o", "out.d88"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& name : WriteDumps(dumps)) {
      args.push_back(name);
    }
    return Run(kMerge, args);
  }

  // Cuts the merged image in a folder of its own; every file of the set
  // holds the bytes of the undamaged set, but those of the disks absent.
  void ExpectCutsTheSet(const std::vector<int>& absentDisks) {
    // The folder must not hold files of an earlier cut, or the check for absent disks would find
    // them; a test that cuts more than once removes it first.
    const fs::path cut = dir_.path() / "cut";
    fs::create_directory(cut);
    // The image is named by its full path because the tool runs inside the cut folder, where its
    // output goes.
    const ProcessResult result =
        d88test::RunProcess(kExtract, {kExtract, (dir_.path() / "out.d88").string()}, cut);
    EXPECT_EQ(result.status, 0) << result.err;
    for (const ExpectedFile& file : kSetFiles) {
      SCOPED_TRACE(file.name);
      if (std::count(absentDisks.begin(), absentDisks.end(), file.disk) > 0) {
        EXPECT_FALSE(fs::exists(cut / file.name));
      } else {
        // Each disk's content is expected with its own number as seed, the one Dump used, so a
        // file cut from the wrong disk would not match.
        EXPECT_EQ(d88test::ReadFile(cut / file.name), d88test::ExpectedContent(file, file.disk));
      }
    }
  }

  std::string InfoVerdict() {
    const ProcessResult result = Run(kInfo, {"out.d88"});
    // The search starts before the final newline and finds the one that ends the line above. If
    // there is only one line, rfind gives npos, which the + 1 turns into 0, and the whole output
    // is returned.
    const size_t last = result.out.rfind('\n', result.out.size() - 2);
    return result.out.substr(last + 1);
  }

  d88test::TempDir dir_;
};

// Text with every line break and the indent after it made one space,
// and no indent before its first line.
std::string Flow(const std::string& text) {
  std::string flow;
  for (size_t i = text.find_first_not_of(' '); i < text.size(); ++i) {
    if (text[i] != '\n') {
      flow += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') {
      ++i;
    }
    flow += ' ';
  }
  return flow;
}

struct MergeCase {
  const char* what;
  std::vector<Bytes> dumps;
  int status;
  // Each may be a part of a line or several lines. An example of their numbers: the dump with the
  // flipped boot sector shares 479 of 481 sectors with disk 1, because its boot sector differs and
  // the other dump lacks R 11 of track 75.
  std::vector<std::string> lines;     // in the report, in this order
  std::string infoVerdict;            // kalmido-info's last line on the merged image
  // When false, the cut is not tried at all. The bytes can be wrong even where the verdict is
  // complete, as when a zeroed clean copy wins a tie.
  bool cutsTheSet;                    // the merged image cuts the undamaged set's bytes
  std::vector<int> absentDisks = {};  // disks of the set that no dump yields
};

std::vector<MergeCase> Cases() {
  const std::string complete = "set: complete, 34 of 34 files\n";
  const Bytes zeroed101 = Dump({kMus101(Damage::kZeroed)});
  const Bytes flipped101 = Dump({kMus101(Damage::kFlipped)});
  const Bytes clean = Dump({});
  // A third read, sound where the others are and marked elsewhere.
  const Bytes third = Dump({kMus307Late(Damage::kMarked)});
  return {
      {"three dumps that each lack a different sector",
       {Dump({kMus101(Damage::kMissing)}), Dump({kMus205(Damage::kMissing)}),
        Dump({kMus307(Damage::kMissing)})},
       0,
       {"no track to read again\n",
        "dump 1: dump1.d88: disk 0, disk 1, disk 2, disk 3: 4 disks of the set,\n"
        "  1 sector missing\n",
        "disk 1 from dumps 1, 2, 3, header of dump 2: 481 sectors: 481 clean,\n"
        "  0 contested, 0 voted, 0 unresolved\n",
        "  MUS101    complete  2816 bytes, from dumps 1, 2\n",
        "merged out.d88: 4 disks of the set, 34 of 34 files complete\n"},
       complete,
       true},
      {"a track that repeats one identifier past its room: the repeats are passed over",
       {Dump({{1, 75, 1, Damage::kRepeated}})},
       0,
       {"no track to read again\n", "481 sectors: 481 clean, 0 contested",
        "merged out.d88: 4 disks of the set, 34 of 34 files complete\n"},
       complete,
       true},
      {"a track with more distinct identifiers than its room: those past it are left out",
       {Dump({{1, 75, 1, Damage::kCrowdedAfter}})},
       0,
       {"tracks of disk 1 to read again:\n  track 75 (cylinder 37, side 1)\n",
        "240 unresolved, 360 sector records past a track's room of 256 left out\n",
        "merged out.d88: 4 disks of the set, 34 of 34 files complete\n"},
       complete,
       true},
      {"blank disks that share one sector with disk 2 join nothing",
       {Dump({}), d88build::Concat({BlankDiskSharingOneSector(), BlankDiskSharingOneSector()})},
       0,
       {"dump 2: dump2.d88: positions 0 to 1 left out: 0 disks of the set\n",
        "shares 1 of its 1 readable sector with disk 2 of the set, too few to tell",
        "disk 2 from dump 1, header", "  MUS200    complete  2816 bytes, from dump 1\n"},
       complete,
       true},
      {"more copies of a disk than are weighed: those with the most clean sectors",
       {SixteenBootSectorsOfDisk1(), Dump({})},
       0,
       {"the disk at position 15 is left out: 16 copies of disk 1 that hold more",
        "disk 1 from dumps 1, 2,", "  MUS101    complete  2816 bytes, from dump 2\n",
        "34 of 34 files complete"},
       complete,
       true},
      {"two dumps with different marked and zeroed sectors",
       {Dump({kMus101(Damage::kMarked), kMus205(Damage::kZeroedMarked)}),
        Dump({kMus307(Damage::kMarked)})},
       0,
       {"no track to read again\n",
        "dump 1: dump1.d88: disk 0, disk 1, disk 2, disk 3: 4 disks of the set,\n"
        "  2 sectors marked by the imaging drive\n",
        "  MUS101    complete  2816 bytes, from dumps 1, 2\n",
        "  MUS205    complete  2304 bytes, from dumps 1, 2\n",
        "  MUS307    complete  7424 bytes, from dump 1\n"},
       complete,
       true},
      {"a wrong unmarked copy loses to two right reads",
       {zeroed101, clean, third},
       0,
       {"no track to read again\n", "481 sectors: 480 clean, 1 contested, 0 voted",
        "    the first track 75 (C 37 H 1) R 11: 2 of 2 clean copies that hold data\n"
        "    agree, 1 all one byte value passed over, the majority won: dump 2's copy\n",
        "    the majority is dumps 2, 3,\n"
        "    whose copies of the disk are identical: identical copies decided it\n",
        "  MUS101    complete  2816 bytes, from dumps 1, 2\n"},
       complete,
       true},
      {"two unmarked copies that disagree, the right one first: undecided",
       {clean, flipped101},
       4,
       {"tracks of disk 1 to read again:\n"
        "  track 75 (cylinder 37, side 1): settles MUS101\n",
        "1 contested (1 undecided)",
        "    the first track 75 (C 37 H 1) R 11: 1 of 2 clean copies agree,\n"
        "    no majority: undecided, the merged image holds dump 1's copy,\n"
        "    which nothing chose\n",
        "  MUS101    undecided 2816 bytes, from dump 1\n",
        "merged out.d88: 4 disks of the set, set: undecided, 33 of 34 files complete,\n"
        "  1 undecided\n"},
       complete,
       true},
      {"two unmarked copies that disagree, the wrong one first: undecided",
       {flipped101, clean},
       4,
       {"tracks of disk 1 to read again:\n", "no majority: undecided",
        "  MUS101    undecided 2816 bytes, from dump 1\n", "set: undecided"},
       complete,
       false},
      {"three marked copies, two alike: voted, and the file stays doubtful",
       {Dump({kMus101(Damage::kZeroedMarked)}), Dump({kMus101(Damage::kMarked)}),
        Dump({kMus101(Damage::kMarked), kMus307Late(Damage::kMissing)})},
       4,
       {"no track to read again\n", "480 clean,\n  0 contested, 1 voted, 0 unresolved",
        "  MUS101    doubtful  2816 bytes, a sector marked by the imaging drive,\n"
        "    from dumps 1, 2\n",
        "set: doubtful, 33 of 34 files complete,\n  1 doubtful\n"},
       "set: doubtful, 33 of 34 files complete, 1 doubtful\n",
       true},
      {"copies without data have no vote: the one marked copy with its bytes stands",
       {Dump({kMus101(Damage::kEmptyMarked)}),
        Dump({kMus101(Damage::kEmptyMarked), kMus307Late(Damage::kMarked)}),
        Dump({kMus101(Damage::kMarked)})},
       4,
       {"0 voted, 1 unresolved",
        "  MUS101    doubtful  2816 bytes, a sector marked by the imaging drive,\n"
        "    from dumps 1, 3\n"},
       "set: doubtful, 33 of 34 files complete, 1 doubtful\n",
       true},
      {"two marked copies: unresolved, the first kept with its mark",
       {Dump({kMus101(Damage::kZeroedMarked)}), Dump({kMus101(Damage::kMarked)})},
       4,
       {"tracks of disk 1 to read again:\n  track 75 (cylinder 37, side 1): settles MUS101\n",
        "0 voted, 1 unresolved", "  MUS101    doubtful  2816 bytes", "from dump 1\n"},
       "set: doubtful, 33 of 34 files complete, 1 doubtful\n",
       false},
      {"a disk whose boot sector is damaged joins by its sectors",
       {Dump({kMus101(Damage::kMissing)}), Dump({kBoot(1, Damage::kFlipped)})},
       0,
       {"tracks of disk 1 to read again:\n  track 0 (cylinder 0, side 0)\n",
        "dump 2: dump2.d88: disk 0, disk 1 by its sectors, disk 2, disk 3: 4 disks of\n",
        "  the disk at position 1 shares 479 of its 481 readable sectors with disk 1 of\n"
        "    the set, and its boot sector names no disk of the set: taken as disk 1\n",
        "1 contested (1 undecided)",
        "R 1: 1 of 2 clean copies agree, no majority: undecided, the merged image\n"
        "    holds dump 1's copy",
        "  MUS101    complete  2816 bytes, from dumps 1, 2\n"},
       complete,
       true},
      {"a clean boot sector that names no disk outweighs a marked one that does",
       {Dump({kBoot(2, Damage::kMarked)}), Dump({kBoot(2, Damage::kFlipped)})},
       4,
       {"dump 2: dump2.d88: disk 0, disk 1, disk 2 by its sectors, disk 3: 4 disks of\n",
        "  its merged boot sector names no disk of the set: kalmido-extract will pass\n"
        "    over this disk of the merged image\n",
        "  MUS200    missing   0 bytes\n",
        "4 disks of the set, set: incomplete, 20 of 34 files complete, 14 missing\n"},
       "set: incomplete, 20 of 34 files complete, 14 missing; disk 2 not found\n",
       false},
      {"a damaged boot sector and no other copy: left out, the rest merged",
       {Dump({kBoot(2, Damage::kFlipped)})},
       4,
       {"dump 1: dump1.d88: disk 0, disk 1, left out, disk 3: 3 disks of the set,\n",
        "  the disk at position 2 shares 0 of its 481 readable sectors with disk 0 of\n"
        "    the set, under half, and its boot sector names no disk of the set: left out\n",
        "disk 2: in no dump\n", "3 disks of the set, set: incomplete, 20 of 34 files complete"},
       "set: incomplete, 20 of 34 files complete, 14 missing; disk 2 not found\n",
       false},
      {"disks past a broken header are taken, and the merged chain reaches them",
       {DumpWithBrokenDisk1Header()},
       4,
       {"dump 1: dump1.d88: disk 0, positions 1 to 63 left out,\n"
        "  disk 2 past a broken header, disk 3 past a broken header: 3 disks of the set,\n",
        "  the disk at each of positions 1 to 63 is left out: its boot sector names no\n",
        "  the disk at offset 263040, found past a broken header at offset 131520,\n"
        "    is disk 2 of the set by its boot sector\n",
        "  the disk at offset 394560, found past a broken header at offset 131520,\n"
        "    is disk 3 of the set by its boot sector\n",
        "disk 1: in no dump\n", "disk 2 from dump 1, header of dump 1: 481 sectors",
        "merged out.d88: 3 disks of the set, set: incomplete, 27 of 34 files complete,\n"
        "  7 missing\n"},
       "set: incomplete, 27 of 34 files complete, 7 missing; disk 1 not found\n",
       true,
       {1}},
  };
}

TEST_F(MergeTest, DumpSetsMergeAsWeighed) {
  for (const MergeCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path() / "cut");
    const ProcessResult result = Merge(c.dumps);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, "");
    // The report wraps at 80 columns; the lines are sought as one flow.
    const std::string flow = Flow(result.out);
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = flow.find(Flow(line), at);
      EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << result.out;
      at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(InfoVerdict(), c.infoVerdict);
    if (c.cutsTheSet) {
      ExpectCutsTheSet(c.absentDisks);
    }
  }
}

// Disk 1 whose boot sector names no disk, its size field cut by its last
// track's last eight records, which tail receives: a walk of that track
// reads on past the disk into whatever follows it.
Bytes NamelessDisk1CutShort(Bytes& tail) {
  d88build::DiskBuilder builder = d88build::SetDisk(1, 1);
  std::vector<d88build::Sector> boot = SetTrack(1, 0);
  Apply(boot, kBoot(1, Damage::kFlipped));
  builder.AddTrack(0, boot);
  Bytes disk = builder.Build();
  constexpr size_t kCut = 8 * (d88::kSectorHeaderSize + d88build::kStandardSectorSize);
  tail.assign(disk.end() - kCut, disk.end());
  disk.resize(disk.size() - kCut);
  d88build::PutLE32(disk, d88::kDiskSizeOffset, static_cast<uint32_t>(disk.size()));
  return disk;
}

// "shares X of its Y readable" of the disk at a position, as the report says it.
std::string SharesOf(const std::string& report, int position) {
  const std::string flow = Flow(report);
  const std::string at = "the disk at position " + std::to_string(position) + " shares ";
  const size_t from = flow.find(at);
  return from == std::string::npos ? "" : flow.substr(from, flow.find(" readable", from) - from);
}

// Two disks of one dump that hold the same bytes are matched by one
// comparison only where every read of the first stays inside its bytes:
// here the first one's last track reads on into the second, the second's
// into the records that follow it, and each is judged by its own reads.
TEST_F(MergeTest, IdenticalDisksAreMatchedByTheirOwnReadsWhereTheseGoPastThem) {
  Bytes tail;
  const Bytes disk = NamelessDisk1CutShort(tail);
  const Bytes set = Dump({});
  const ProcessResult alone = Merge({d88build::Concat({set, disk, tail})});
  const ProcessResult twice = Merge({d88build::Concat({set, disk, disk, tail})});
  ASSERT_NE(SharesOf(alone.out, 4), "") << alone.out;
  EXPECT_EQ(SharesOf(twice.out, 5),
            "the disk at position 5" +
                SharesOf(alone.out, 4).substr(std::string("the disk at position 4").size()))
      << twice.out;
  EXPECT_NE(SharesOf(twice.out, 4), SharesOf(alone.out, 4)) << twice.out;
}

// A witness is a read, not a name: the same file named again, through a
// link or not, and a copy of a file each count once, so they never
// outvote a read of their own.
TEST_F(MergeTest, WitnessesAreReadsNotNames) {
  dir_.Write("read1.d88", Dump({kMus203(Damage::kFlipped)}));
  dir_.Write("read2.d88", Dump({kMus307Late(Damage::kMarked)}));
  fs::create_symlink("read1.d88", dir_.path() / "link.d88");
  fs::copy_file(dir_.path() / "read1.d88", dir_.path() / "copy.d88");
  struct WitnessCase {
    std::vector<std::string> dumps;
    std::string repeat;  // the line that counts the second name once
  };
  const WitnessCase cases[] = {
      {{"read1.d88", "read1.d88", "read2.d88"}, "dumps 1 and 2 are the same file: counted once"},
      {{"read1.d88", "link.d88", "read2.d88"}, "dumps 1 and 2 are the same file: counted once"},
      {{"read1.d88", "copy.d88", "read2.d88"}, "dumps 1 and 2 hold the same bytes: counted once"},
  };
  for (const WitnessCase& c : cases) {
    SCOPED_TRACE(c.dumps[1]);
    std::vector<std::string> args = {"-o", "out.d88"};
    args.insert(args.end(), c.dumps.begin(), c.dumps.end());
    const ProcessResult result = Run(kMerge, args);
    EXPECT_EQ(result.status, 4) << result.err;
    const std::string flow = Flow(result.out);
    EXPECT_NE(flow.find(c.repeat), std::string::npos) << result.out;
    EXPECT_NE(flow.find("disk 2 from dumps 1, 3,"), std::string::npos) << result.out;
    EXPECT_NE(flow.find("MUS203    undecided 4096 bytes"), std::string::npos) << result.out;
    EXPECT_NE(flow.find("set: undecided, 33 of 34 files complete, 1 undecided"), std::string::npos)
        << result.out;
  }
}

// A true majority of reads decides, in any order of the dumps; a tie of
// two decides nothing, in either order.
TEST_F(MergeTest, OnlyAStrictMajorityDecides) {
  const Bytes a = Dump({kMus101(Damage::kFlipped)});
  const Bytes b = Dump({});
  const Bytes third = Dump({kMus307Late(Damage::kMarked)});
  struct OrderCase {
    const char* what;
    std::vector<Bytes> dumps;
    int status;
    const char* mus101;
  };
  const OrderCase cases[] = {
      {"b a", {b, a}, 4, "MUS101    undecided"},
      {"a b", {a, b}, 4, "MUS101    undecided"},
      {"a b third", {a, b, third}, 0, "MUS101    complete"},
      {"third a b", {third, a, b}, 0, "MUS101    complete"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path() / "cut");
    const ProcessResult result = Merge(c.dumps);
    EXPECT_EQ(result.status, c.status) << result.out;
    EXPECT_NE(result.out.find(c.mus101), std::string::npos) << result.out;
    if (c.status == 0) {
      ExpectCutsTheSet({});
    }
  }
}

TEST_F(MergeTest, OneCleanDumpMergesIntoItself) {
  const Bytes dump = Dump({});
  const ProcessResult result = Merge({dump});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "out.d88"), dump);
  // The same from standard input.
  fs::remove(dir_.path() / "out.d88");
  const ProcessResult piped = Run("/bin/sh", {"-c", "cat dump1.d88 | \"$0\" -o out.d88 -", kMerge});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(Flow(piped.out).find("dump 1: standard input: disk 0, disk 1, disk 2, disk 3: 4 disks "
                                 "of the set, every sector there and unmarked "),
            std::string::npos)
      << piped.out;
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "out.d88"), dump);
}

// Merging one dump is the identity, byte for byte, whatever a record's
// header holds: each field set on the first record of a data track.
TEST_F(MergeTest, OneDumpKeepsEveryRecordHeaderByte) {
  struct Field {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Field fields[] = {
      {"single density", 0x06, 0x40},
      {"deleted data", d88::kRecordDeletedMarkOffset, 0x10},
      {"status", d88::kRecordStatusOffset, kCrcError},
      {"first reserved byte", 0x09, 0x5A},
      {"last reserved byte", 0x0D, 0xA5},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.what);
    Bytes dump = Dump({});
    const size_t disk1 = d88build::SetDisk(0, 0).Build().size();
    const size_t record = disk1 + d88build::GetLE32(dump, disk1 + d88build::TrackEntryOffset(75));
    dump[record + field.offset] = field.value;
    const ProcessResult result = Merge({dump});
    EXPECT_NE(result.status, 1) << result.err;
    EXPECT_EQ(d88test::ReadFile(dir_.path() / "out.d88"), dump);
  }
}

// What stands at the output's name keeps its kind: standard output, a
// FIFO and a device are written into, a link is followed and stays a
// link, and a block device is refused.
TEST_F(MergeTest, TheOutputKeepsItsKind) {
  const Bytes dump = Dump({});
  WriteDumps({dump});
  const ProcessResult piped = Run("/bin/sh", {"-c", "\"$0\" -o - dump1.d88 > out.d88", kMerge});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.err.find("merged -: 4 disks of the set, 34 of 34 files complete\n"),
            std::string::npos)
      << piped.err;
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "out.d88"), dump);

  ASSERT_EQ(mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
  const ProcessResult fifo =
      Run("/bin/sh", {"-c", "cat fifo > from-fifo.d88 & \"$0\" -o fifo dump1.d88; wait", kMerge});
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir_.path() / "fifo")));
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "from-fifo.d88"), dump);

  fs::create_symlink("target.d88", dir_.path() / "link.d88");
  EXPECT_EQ(Run(kMerge, {"-o", "link.d88", "dump1.d88"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_.path() / "link.d88")));
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "target.d88"), dump);

  const ProcessResult device = Run(kMerge, {"-o", "/dev/null", "dump1.d88"});
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/null")));

  // A block device, where this user may make one.
  if (mknod((dir_.path() / "block").c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0) {
    const ProcessResult block = Run(kMerge, {"-o", "block", "dump1.d88"});
    EXPECT_EQ(block.status, 2);
    EXPECT_EQ(block.err, kMerge +
                             ": cannot write block: it is a block device, not a file for an "
                             "image\n");
    EXPECT_TRUE(fs::is_block_file(fs::symlink_status(dir_.path() / "block")));
  }
}

// Tiers per disk, sources per file and the tracks to read again under the
// text report's heading, and the words of every tier, read back by a real
// JSON parser.
TEST_F(MergeTest, JsonCarriesTiersSourcesAndRereads) {
  const ProcessResult result =
      Merge({Dump({kMus101(Damage::kZeroedMarked)}), Dump({kMus101(Damage::kMarked)})}, {"--json"});
  EXPECT_EQ(result.status, 4) << result.err;
  const std::string json = dir_.Write("report.json", Bytes(result.out.begin(), result.out.end()));
  const std::string script = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["formatVersion"] == 2 and d["output"] == "out.d88"
for disk in d["disks"]:
    s = disk["sectors"]
    print(disk["disk"], s["total"], s["clean"], s["contested"], s["voted"], s["unresolved"],
          disk["dumps"], disk["headerDump"], [(r["track"], r["c"], r["h"]) for r in disk["reread"]],
          disk["rereadHeading"])
print(d["rereadNone"], [t["key"] for t in d["tiers"]], all(t["words"] for t in d["tiers"]))
f = d["disks"][1]["files"][1]
print(f["name"], f["state"], f["dumps"])
print([(x["track"], x["r"], x["tier"], x["dump"]) for g in d["disks"][1]["files"]
       for x in g["sectors"] if x["tier"] != "clean"])
print([(x["disk"], x["matchedBy"]) for x in d["dumps"][1]["disks"]])
print(d["verdict"]["complete"], d["verdict"]["filesComplete"])
)";
  const ProcessResult digest =
      d88test::ReadReport(kPython, d88test::kMergeSchema, script, json, {}, dir_.path());
  EXPECT_EQ(digest.err, "");
  EXPECT_EQ(digest.out,
            "0 481 481 0 0 0 [1, 2] 1 [] None\n"
            "1 481 480 0 0 1 [1, 2] 1 [(75, 37, 1)] tracks of disk 1 to read again:\n"
            "2 481 481 0 0 0 [1, 2] 1 [] None\n"
            "3 481 481 0 0 0 [1, 2] 1 [] None\n"
            "None ['clean', 'contested', 'undecided', 'voted', 'unresolved'] True\n"
            "MUS101 doubtful [1]\n"
            "[(75, 11, 'unresolved', 1)]\n"
            "[(0, 'bootSector'), (1, 'bootSector'), (2, 'bootSector'), (3, 'bootSector')]\n"
            "False 33\n");
}

// An undecided sector, its file and the verdict, and a dump counted once,
// as the JSON carries them.
TEST_F(MergeTest, JsonCarriesUndecidedAndRepeats) {
  const Bytes a = Dump({kMus101(Damage::kFlipped)});
  const ProcessResult result = Merge({a, Dump({}), a}, {"--json"});
  EXPECT_EQ(result.status, 4) << result.err;
  const std::string json = dir_.Write("report.json", Bytes(result.out.begin(), result.out.end()));
  const std::string script = R"(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print([(x["dump"], x["sameAs"], x["repeat"]) for x in d["dumps"]])
disk = d["disks"][1]
print(disk["sectors"]["contested"], disk["sectors"]["undecided"])
print([(r["track"], r["files"], r["twinSides"]) for r in disk["reread"]])
f = disk["files"][1]
print(f["name"], f["state"], [x["tier"] for x in f["sectors"] if x["tier"] != "clean"])
v = d["verdict"]
print(v["complete"], v["state"], v["filesComplete"], v["undecidedFiles"])
)";
  const ProcessResult digest =
      d88test::ReadReport(kPython, d88test::kMergeSchema, script, json, {}, dir_.path());
  EXPECT_EQ(digest.err, "");
  EXPECT_EQ(digest.out,
            "[(1, None, None), (2, None, None), (3, 1, 'sameBytes')]\n"
            "1 1\n"
            "[(75, ['MUS101'], False)]\n"
            "MUS101 undecided ['undecided']\n"
            "False undecided 33 1\n");
}

// The statuses the other tests do not show, and what each leaves behind.
TEST_F(MergeTest, EveryFailureHasItsStatusAndLeavesTheDumps) {
  const Bytes dump = Dump({});
  WriteDumps({dump});
  ASSERT_EQ(link((dir_.path() / "dump1.d88").c_str(), (dir_.path() / "linked.d88").c_str()), 0);
  dir_.Write("other.d88", d88build::DiskBuilder().StandardTrack(0, 1).Build());
  fs::create_directory(dir_.path() / "adir");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"no output named", {"dump1.d88"}, 1, "Usage: " + kMerge + " -o OUT.d88 [--json] DUMP...\n"},
      {"an option given a value it does not take",
       {"--json=x", "-o", "out.d88", "dump1.d88"},
       1,
       kMerge + ": option --json takes no value\n"},
      {"standard input named twice, once by a name of its own",
       {"-o", "out.d88", "-", "/dev/stdin"},
       1,
       kMerge + ": standard input (-) can be read only once\n"},
      {"two outputs",
       {"-o", "out.d88", "--output=other.d88", "dump1.d88"},
       1,
       kMerge + ": -o is given twice: one merged image at a time\n"},
      {"a dump that cannot be opened",
       {"-o", "out.d88", "dump1.d88", "absent.d88"},
       1,
       kMerge + ": cannot open absent.d88: No such file or directory\n"},
      {"the output is a dump",
       {"-o", "dump1.d88", "dump1.d88"},
       2,
       kMerge + ": cannot write dump1.d88: it is dump 1, being merged\n"},
      {"the output is linked to a dump",
       {"-o", "linked.d88", "dump1.d88"},
       2,
       kMerge + ": cannot write linked.d88: it is dump 1, being merged\n"},
      {"no disk of the set in the dumps",
       {"-o", "out.d88", "other.d88"},
       4,
       kMerge + ": no disk of the set in the dumps: out.d88 is not written\n"},
      {"the output's folder is missing",
       {"-o", "missing/out.d88", "dump1.d88"},
       2,
       kMerge + ": cannot create missing/out.d88: No such file or directory\n"},
      {"the output is a folder",
       {"-o", "adir", "dump1.d88"},
       2,
       kMerge + ": cannot create adir: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult result = Run(kMerge, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(d88test::ReadFile(dir_.path() / "dump1.d88"), dump);
    EXPECT_FALSE(fs::exists(dir_.path() / "out.d88"));
  }
  // No temporary file is left beside the outputs refused.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"adir", "dump1.d88", "linked.d88", "other.d88"}));
}

// A merged image that outgrows the file size limit is never torn: the
// output holds what it held before, and no temporary file is left.
TEST_F(MergeTest, AFailedWriteLeavesTheEarlierOutput) {
  WriteDumps({Dump({})});
  const Bytes earlier(1000, 'E');
  dir_.Write("out.d88", earlier);
  d88test::RunOptions limited;
  limited.fileSizeLimit = 100000;
  const ProcessResult result = Run(kMerge, {"-o", "out.d88", "dump1.d88"}, limited);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, kMerge + ": cannot write out.d88: File too large\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "out.d88"), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
}

// A dump whose reads fail: the run says so and writes nothing.
TEST_F(MergeTest, AFailedReadOfADumpWritesNothing) {
  if (access(kStrace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  WriteDumps({Dump({}), Dump({})});
  const std::string second = (dir_.path() / "dump2.d88").string();
  const ProcessResult result =
      Run(kStrace, {"-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", "/dev/null", "-P", second,
                    "-e", "trace=pread64", "-e", "inject=pread64:error=EIO:when=3+", kMerge, "-o",
                    "out.d88", "dump1.d88", second});
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.err.find("cannot read " + second), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Input/output error"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.path() / "out.d88"));
}

// The report is of the image as a cut will find it, read back once it is
// written: a read back that fails says so, and no report stands in for it.
TEST_F(MergeTest, AMergedImageThatCannotBeReadBackIsNotReported) {
  if (access(kStrace.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  WriteDumps({Dump({})});
  const std::string output = (dir_.path() / "out.d88").string();
  const ProcessResult result =
      Run(kStrace, {"-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", "/dev/null", "-P", output,
                    "-e", "trace=pread64", "-e", "inject=pread64:error=EIO", kMerge, "-o",
                    "out.d88", "dump1.d88"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("out.d88"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Input/output error"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fs::exists(output));
}

// A PNG picture: its signature, then bytes of no pattern.
Bytes Picture() {
  const std::string signature = "\x89PNG\r\n\x1A\n";
  Bytes bytes(signature.begin(), signature.end());
  for (size_t i = bytes.size(); i < 30000; ++i) {
    bytes.push_back(static_cast<uint8_t>(i * 2654435761U >> 13));
  }
  return bytes;
}

// A dump that is no D88 image is said in kalmido-info's own sentence and
// advice: in the text, in the JSON, and on stderr where nothing is merged.
// The advice for a zip of dumps, run as it stands, merges them as dumps.
TEST_F(MergeTest, AForeignDumpIsSaidAsTheCheckerSaysIt) {
  dir_.Write("photo.png", Picture());
  dir_.Write("reads.zip", d88test::StoredZip({{"read1.d88", Dump({kMus101(Damage::kMissing)})},
                                              {"read2.d88", Dump({kMus205(Damage::kMissing)})},
                                              {"read3.d88", Dump({kMus307(Damage::kMissing)})}}));
  WriteDumps({Dump({})});
  const std::string picture =
      "photo.png: not a D88 image: it looks like a PNG picture\n"
      "  it holds no disk: look for the D88 image itself\n";
  const std::string command =
      "mkdir -p reads && unzip -q -o -d reads reads.zip read1.d88 read2.d88 read3.d88 && "
      "kalmido-merge -o merged.d88 reads/read1.d88 reads/read2.d88 reads/read3.d88";
  const ProcessResult beside = Run(kMerge, {"-o", "out.d88", "photo.png", "dump1.d88"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_NE(beside.out.find("\ndump 1: " + picture + "dump 2: dump1.d88: disk 0, disk 1"),
            std::string::npos)
      << beside.out;
  const ProcessResult alone = Run(kMerge, {"-o", "none.d88", "photo.png"});
  EXPECT_EQ(alone.status, 4);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, kMerge + ": no disk of the set in the dumps: none.d88 is not written\n" +
                           kMerge +
                           ": dump 1: photo.png: not a D88 image: it looks like a PNG "
                           "picture\n" +
                           kMerge + ": it holds no disk: look for the D88 image itself\n");
  const ProcessResult zipped = Run(kMerge, {"-o", "out.d88", "reads.zip"});
  EXPECT_NE(zipped.out.find("dump 1: reads.zip: not a D88 image: it looks like a zip archive\n"
                            "  take the image out first:\n    " +
                            command + "\n"),
            std::string::npos)
      << zipped.out;

  // The JSON's word on each dump is kalmido-info's on the same file, the
  // command handing the images to the merge.
  const std::vector<std::string> files = {"photo.png", "reads.zip", "dump1.d88"};
  d88test::RunOptions toMerge;
  toMerge.stdoutPath = (dir_.path() / "merge.json").string();
  std::vector<std::string> args = {"--json", "-o", "out.d88"};
  args.insert(args.end(), files.begin(), files.end());
  EXPECT_EQ(Run(kMerge, args, toMerge).status, 0);
  d88test::RunOptions toInfo;
  toInfo.stdoutPath = (dir_.path() / "info.json").string();
  args = {"--json"};
  args.insert(args.end(), files.begin(), files.end());
  EXPECT_EQ(Run(kInfo, args, toInfo).status, 0);
  const std::string script = R"(
import json, sys
merge = json.load(open(sys.argv[1], encoding="utf-8"))
info = json.load(open(sys.argv[2], encoding="utf-8"))
for dump, image in zip(merge["dumps"], info["images"]):
    said = image["foreign"]
    if said and said["command"]:
        said["command"] = said["command"].replace("&& kalmido-info", "&& kalmido-merge -o merged.d88")
    print(dump["foreign"] == said, dump["text"], [d["text"] for d in dump["disks"] if d["text"]][:1])
)";
  const std::string info = toInfo.stdoutPath;
  EXPECT_EQ(d88test::SchemaFaults(kPython, d88test::kInfoSchema, info), "");
  const ProcessResult compared = d88test::ReadReport(kPython, d88test::kMergeSchema, script,
                                                     toMerge.stdoutPath, {info}, dir_.path());
  EXPECT_EQ(compared.err, "");
  EXPECT_EQ(compared.out,
            "True dump 1: photo.png: not a D88 image: it looks like a PNG picture []\n"
            "True dump 2: reads.zip: not a D88 image: it looks like a zip archive ['the disk at "
            "offset 39, found past a broken header at offset 0, is disk 0 of the set by its boot "
            "sector']\n"
            "True dump 3: dump1.d88: disk 0, disk 1, disk 2, disk 3: 4 disks of the set, every "
            "sector there and unmarked []\n");

  if (access("/usr/bin/unzip", X_OK) != 0) {
    return;
  }
  const std::string bin = fs::path(kMerge).parent_path().string();
  const ProcessResult advised = Run("/bin/sh", {"-c", "PATH=\"$0:$PATH\"; " + command, bin});
  EXPECT_EQ(advised.status, 0) << advised.err;
  EXPECT_NE(advised.out.find("disk 1 from dumps 1, 2, 3, header of dump 2"), std::string::npos)
      << advised.out;
  EXPECT_NE(advised.out.find("merged merged.d88: 4 disks of the set, 34 of 34 files complete\n"),
            std::string::npos);
}

TEST_F(MergeTest, HelpAndVersion) {
  const ProcessResult help = Run(kMerge, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks the first
  // line and leaves the rest of the help free to change.
  EXPECT_EQ(help.out.rfind("Usage: " + kMerge + " -o OUT.d88 [--json] DUMP...\n", 0), 0u);
  const ProcessResult version = Run(kMerge, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("kalmido-merge ") + KALMIDO_PROJECT_VERSION + "\n");
}

}  // namespace
