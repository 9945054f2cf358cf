// Captures met as users meet them: the set's four disks captured by a
// drive, as SCP flux and HFE v1 and v3 bitstreams, through the real kalmido-extract
// and kalmido-info; sectors spoiled in some revolutions or in all;
// captures of other disks converted by kalmido-merge; and captures that
// lie about themselves.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "d88/d88image.h"

#include "imagebuilder/captureencoder.h"
#include "imagebuilder/kalmidoset.h"
#include "tests/support/expectedset.h"
#include "tests/support/harness.h"
#include "tests/support/reportschema.h"

namespace {

using d88build::Bytes;
using d88build::CaptureOptions;
using d88test::ProcessResult;

const std::string kExtract = KALMIDO_EXTRACT;
const std::string kInfo = KALMIDO_INFO;
const std::string kMerge = KALMIDO_MERGE;

// A drive reading a disk three times, turning 2 % slow, its edges shaken.
CaptureOptions Drive() {
  CaptureOptions options;
  options.revolutions = 3;
  options.jitter = 0.1;
  options.slowness = 0.02;
  return options;
}

Bytes Disk(int disk) { return d88build::SetDisk(disk, disk).Build(); }

// The first file of disk 1 of the set: the sector its run starts on.
const d88test::ExpectedFile& FirstFileOfDisk1() {
  for (const d88test::ExpectedFile& file : d88test::kSetFiles) {
    if (file.disk == 1) {
      return file;
    }
  }
  return d88test::kSetFiles[0];
}

class CaptureCliTest : public ::testing::Test {
 protected:
  ProcessResult Run(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> all = {tool};
    all.insert(all.end(), args.begin(), args.end());
    return d88test::RunProcess(tool, all, dir_.path());
  }

  // The set: disks 0 and 1 as SCP flux, 2 as an HFE v1 bitstream, 3 as
  // an HFE v3 one.
  std::vector<std::string> SetCaptures() {
    return {dir_.Write("disk0.scp", d88build::EncodeScp(Disk(0), Drive())),
            dir_.Write("disk1.scp", d88build::EncodeScp(Disk(1), Drive())),
            dir_.Write("disk2.hfe", d88build::EncodeHfe(Disk(2), CaptureOptions())),
            dir_.Write("disk3.hfe", d88build::EncodeHfeV3(Disk(3), CaptureOptions()))};
  }

  d88test::TempDir dir_;
};

TEST_F(CaptureCliTest, EachCaptureOfTheSetGivesItsFilesByteForByte) {
  const std::vector<std::string> captures = SetCaptures();
  for (int disk = 0; disk <= 3; ++disk) {
    SCOPED_TRACE(captures[static_cast<size_t>(disk)]);
    d88test::TempDir out;
    const ProcessResult result =
        d88test::RunProcess(kExtract, {kExtract, captures[static_cast<size_t>(disk)]}, out.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, d88test::DiskOutput(disk));
    for (const d88test::ExpectedFile& file : d88test::kSetFiles) {
      if (file.disk == disk) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(d88test::ReadFile(out.path() / file.name), d88test::ExpectedContent(file, disk));
      }
    }
  }
  const ProcessResult info = Run(kInfo, captures);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.err, "");
  EXPECT_NE(info.out.find("set: complete, 34 of 34 files"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("disk0.scp: 1 disk\n  capture: SCP flux, 3 revolutions, 250 kbps"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("disk2.hfe: 1 disk\n  capture: HFE bitstream, 1 revolution, 250 kbps"),
            std::string::npos)
      << info.out;
  std::vector<std::string> json = {"--json"};
  json.insert(json.end(), captures.begin(), captures.end());
  const ProcessResult report = Run(kInfo, json);
  EXPECT_EQ(report.status, 0);
  const std::string reportPath =
      dir_.Write("report.json", Bytes(report.out.begin(), report.out.end()));
  EXPECT_EQ(d88test::SchemaFaults(KALMIDO_PYTHON, d88test::kInfoSchema, reportPath), "");
  EXPECT_NE(report.out.find("\"format\": \"scp\""), std::string::npos);
}

// A capture that comes through a pipe is known by its start, as a file is,
// and read as the same disk by each tool.
TEST_F(CaptureCliTest, ACaptureThroughAPipeIsReadAsItsFileIs) {
  const std::vector<std::string> captures = SetCaptures();
  const ProcessResult asFile = Run(kInfo, {captures[1]});
  const ProcessResult piped = d88test::RunProcess(
      "/bin/sh", {"sh", "-c", R"(cat "$1" | "$0" -)", kInfo, captures[1]}, dir_.path());
  EXPECT_EQ(piped.status, asFile.status);
  EXPECT_EQ(piped.err, "");
  const size_t name = asFile.out.find(':');
  ASSERT_NE(name, std::string::npos);
  EXPECT_EQ(piped.out, "standard input" + asFile.out.substr(name));

  d88test::TempDir out;
  const ProcessResult extract = d88test::RunProcess(
      "/bin/sh", {"sh", "-c", R"(cat "$1" | "$0" /dev/stdin)", kExtract, captures[2]}, out.path());
  EXPECT_EQ(extract.status, 0);
  EXPECT_EQ(extract.err, "");
  EXPECT_EQ(extract.out, d88test::DiskOutput(2));

  const ProcessResult merge =
      d88test::RunProcess("/bin/sh",
                          {"sh", "-c", R"(cat "$1" | "$0" -o m.d88 - "$2" "$3" "$4")",
                           KALMIDO_MERGE, captures[0], captures[1], captures[2], captures[3]},
                          dir_.path());
  EXPECT_EQ(merge.status, 0) << merge.out << merge.err;
  EXPECT_NE(merge.out.find("merged m.d88: 4 disks of the set, 34 of 34 files complete"),
            std::string::npos)
      << merge.out;
}

// The sign the map in report gives the sector `after` sectors past the
// first of file's run, on its track.
char MapSign(const std::string& report, const d88test::ExpectedFile& file, int after) {
  const std::string row =
      "\n    track " + std::string(file.track < 100 ? " " : "") + std::to_string(file.track);
  const size_t at = report.find(row);
  const size_t sign = at + row.size() + 3 * static_cast<size_t>(file.firstR + after - 1) + 2;
  return at == std::string::npos || sign >= report.size() || report[sign] == '\n' ? ' '
                                                                                  : report[sign];
}

// How often text occurs in report.
size_t Occurrences(const std::string& report, const std::string& text) {
  size_t count = 0;
  for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(CaptureCliTest, ASectorGoodInOneRevolutionIsRecoveredAndBadInAllIsDoubtful) {
  const d88test::ExpectedFile& file = FirstFileOfDisk1();
  struct Case {
    const char* what;
    std::vector<int> spoiled;
    int status;
    const char* state;
    const char* rescues;  // what the capture's line says of its sectors
    const char* track;    // and the line under the sector's track in --tracks
    char sign;            // the map's sign of the sector
    int goodRevolutions;  // the JSON's of the sector
  };
  const Case cases[] = {
      {"spoiled in two revolutions of three",
       {0, 2},
       0,
       "complete",
       "in the first revolution, 1 only in a later one, 0 with no good copy",
       "capture: 15 sectors read cleanly in the first revolution, 1 only in a later one, 0 with no "
       "good copy",
       '~',
       1},
      {"spoiled in every revolution",
       {0, 1, 2},
       4,
       "doubtful",
       "in the first revolution, 0 only in a later one, 1 with no good copy",
       "capture: 15 sectors read cleanly in the first revolution, 0 only in a later one, 1 with no "
       "good copy",
       '?',
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureOptions options = Drive();
    options.spoiled = {{file.track, file.firstR, c.spoiled}};
    const std::vector<std::string> captures = {
        dir_.Write("disk0.scp", d88build::EncodeScp(Disk(0), Drive())),
        dir_.Write("disk1.scp", d88build::EncodeScp(Disk(1), options)),
        dir_.Write("disk2.hfe", d88build::EncodeHfe(Disk(2), CaptureOptions())),
        dir_.Write("disk3.hfe", d88build::EncodeHfe(Disk(3), CaptureOptions()))};
    std::vector<std::string> withMap = {"--map"};
    withMap.insert(withMap.end(), captures.begin(), captures.end());
    const ProcessResult info = Run(kInfo, withMap);
    EXPECT_EQ(info.status, c.status);
    EXPECT_NE(info.out.find(std::string(file.name) + "  " + c.state), std::string::npos)
        << info.out;
    const std::string disk1 = info.out.substr(info.out.find("disk1.scp"));
    EXPECT_NE(d88test::Flat(disk1).find(c.rescues), std::string::npos) << info.out;
    EXPECT_EQ(MapSign(disk1, file, 0), c.sign) << disk1;
    EXPECT_EQ(MapSign(disk1, file, 1), ' ') << disk1;
    EXPECT_NE(disk1.find("  ~ sector read with a good CRC only by a later revolution of the "
                         "capture\n"),
              std::string::npos);

    const ProcessResult tracks = Run(kInfo, {"--tracks", "0", captures[1]});
    EXPECT_EQ(tracks.status, 0);
    const std::string flat = d88test::Flat(tracks.out);
    const size_t row = flat.find("track " + std::to_string(file.track) + " ");
    ASSERT_NE(row, std::string::npos) << tracks.out;
    EXPECT_EQ(flat.find("capture:", row), flat.find(c.track, row)) << tracks.out;

    const ProcessResult report = Run(kInfo, {"--json", captures[1]});
    const std::string reportPath =
        dir_.Write("report.json", Bytes(report.out.begin(), report.out.end()));
    EXPECT_EQ(d88test::SchemaFaults(KALMIDO_PYTHON, d88test::kInfoSchema, reportPath), "");
    // Every other sector of the disk's files was read well in all three.
    const std::string good = "\"goodRevolutions\": " + std::to_string(c.goodRevolutions);
    EXPECT_EQ(Occurrences(report.out, good), 1U) << report.out;
    EXPECT_EQ(Occurrences(report.out, "\"goodRevolutions\": 3") + 1,
              Occurrences(report.out, "\"goodRevolutions\": "));
  }
}

// A record as the reader gives it: where it lies, every field of its
// header and its data.
struct ReadRecord {
  int track;
  uint32_t id;
  int sectorCount;
  uint8_t density;
  uint8_t deleted;
  uint8_t status;
  Bytes data;
  bool operator==(const ReadRecord& o) const {
    return track == o.track && id == o.id && sectorCount == o.sectorCount && density == o.density &&
           deleted == o.deleted && status == o.status && data == o.data;
  }
};

struct ReadDisk {
  int media = -1;  // -1: the image holds no such disk
  std::vector<ReadRecord> records;
  bool operator==(const ReadDisk& o) const { return media == o.media && records == o.records; }
};

// The disk at position `disk` of the image at path, read back through the
// reader: its media byte and each identifier's record, track by track.
ReadDisk ReadBack(const std::filesystem::path& path, int disk) {
  auto image = std::make_unique<d88::D88Image>();
  ReadDisk read;
  if (!image->Open(path.c_str()) || !image->SelectDisk(disk)) {
    return read;
  }
  read.media = image->GetMediaType();
  for (int t = 0; t < d88::kTrackCount; ++t) {
    uint8_t ids[256 * d88::kSectorIdSize];
    const int count = image->ReadSectorIds(t, ids, sizeof ids) / d88::kSectorIdSize;
    for (int i = 0; i < count; ++i) {
      const d88::SectorId id =
          d88::DecodeSectorId(ids + static_cast<ptrdiff_t>(i) * d88::kSectorIdSize);
      const d88::SectorAddress at{t, id.c, id.h, id.r};
      d88::RecordHeader header;
      EXPECT_TRUE(image->ReadRecordHeader(at, id.n, header));
      Bytes data(static_cast<size_t>(header.dataSize));
      image->ReadSectorAt(at, id.n, data.data(), header.dataSize);
      read.records.push_back({t, id.Word(), header.sectorCount, header.density,
                              header.marks.deletedData, header.marks.status, data});
    }
  }
  return read;
}

// A disk of no set with a deleted sector and an ID with no data field,
// as DiskBuilder keeps them.
Bytes MarkedDisk() {
  d88build::DiskBuilder builder;
  for (int track = 0; track < 4; ++track) {
    std::vector<d88build::Sector> sectors = d88build::NumberedSectors(track, 16, 1);
    if (track == 2) {
      sectors[1].deletedMark = 0x10;
      sectors[2].status = 0xF0;
      sectors[2].data.clear();
    }
    builder.AddTrack(track, sectors);
  }
  return builder.Build();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a rate, then a speed
CaptureOptions Rate(int kbps, int rpm) {
  CaptureOptions options = Drive();
  options.dataRateKbps = kbps;
  options.rpm = rpm;
  return options;
}

// A capture of a disk that is none of the set: the merge writes it as
// read, every record, mark, density and the media byte as encoded.
TEST_F(CaptureCliTest, ACaptureOfAnotherDiskConvertsAsRead) {
  using Encoder = Bytes (*)(const Bytes&, const CaptureOptions&);
  struct Case {
    const char* what;
    Bytes image;
    Encoder encode;
    CaptureOptions options;
    int status;
    const char* sectors;  // what the report says of them
  };
  const Case cases[] = {
      {"SCP, MFM at 250 kbps", d88build::FormattedDisk(16, 1, false, 0x00), d88build::EncodeScp,
       Rate(250, 300), 0, "80 sectors, 80 clean"},
      {"HFE, FM track 0 at 250 kbps", d88build::FormattedDisk(16, 0, true, 0x00),
       d88build::EncodeHfe, CaptureOptions(), 0, "80 sectors, 80 clean"},
      {"HFE v3, MFM at 300 kbps", d88build::FormattedDisk(16, 1, false, 0x00),
       d88build::EncodeHfeV3, Rate(300, 360), 0, "80 sectors, 80 clean"},
      {"SCP, MFM at 500 kbps, a 2HD disk", d88build::FormattedDisk(8, 3, false, 0x20),
       d88build::EncodeScp, Rate(500, 360), 0, "40 sectors, 40 clean"},
      {"SCP, FM track 0 at 500 kbps", d88build::FormattedDisk(8, 2, true, 0x20),
       d88build::EncodeScp, Rate(500, 360), 0, "40 sectors, 40 clean"},
      {"SCP, a deleted sector and one with no data", MarkedDisk(), d88build::EncodeScp,
       Rate(250, 300), 4, "64 sectors, 62 clean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = dir_.Write("other.d88", c.image);
    dir_.Write("other.cap", c.encode(c.image, c.options));
    const ProcessResult merge = Run(kMerge, {"-o", "out.d88", "other.cap"});
    EXPECT_EQ(merge.status, c.status);
    EXPECT_EQ(merge.err, "");
    const std::string out = d88test::Flat(merge.out);
    EXPECT_NE(out.find("dump 1: other.cap: written as read: 0 disks of the set the disk at "
                       "position 0 is written as read, the disk at position 0 of out.d88: its "
                       "boot sector names no disk of the set"),
              std::string::npos)
        << merge.out;
    EXPECT_NE(out.find(std::string("converted other.cap (dump 1): written as read, the disk at "
                                   "position 0 of out.d88: ") +
                       c.sectors + " converted out.d88: 1 disk written as read"),
              std::string::npos)
        << merge.out;
    const ReadDisk expected = ReadBack(image, 0);
    ASSERT_FALSE(expected.records.empty());
    EXPECT_TRUE(ReadBack(dir_.path() / "out.d88", 0) == expected);
    EXPECT_EQ(ReadBack(dir_.path() / "out.d88", 1).media, -1);
  }
}

// Captures of the set and of another disk: the set's disks are merged,
// the other disk follows them as read; a D88 dump's foreign disk is
// still left out.
TEST_F(CaptureCliTest, AForeignCaptureFollowsTheSetsDisks) {
  const Bytes other = d88build::FormattedDisk(16, 1, false, 0x00);
  dir_.Write("other.hfe", d88build::EncodeHfe(other, CaptureOptions()));
  dir_.Write("other.d88", other);
  std::vector<std::string> args = {"-o", "out.d88", "other.hfe", "other.d88"};
  for (const std::string& capture : SetCaptures()) {
    args.push_back(capture.substr(capture.rfind('/') + 1));
  }
  const ProcessResult merge = Run(kMerge, args);
  EXPECT_EQ(merge.status, 0) << merge.err;
  EXPECT_EQ(merge.err, "");
  const std::string out = d88test::Flat(merge.out);
  EXPECT_NE(out.find("dump 2: other.d88: left out: 0 disks of the set the disk at position 0 "
                     "shares 0 of its 80 readable sectors with disk 0 of the set, under half, "
                     "and its boot sector names no disk of the set: left out"),
            std::string::npos)
      << merge.out;
  EXPECT_NE(out.find("converted other.hfe (dump 1): written as read, the disk at position 4 of "
                     "out.d88: 80 sectors, 80 clean merged out.d88: 4 disks of the set, 34 of "
                     "34 files complete; 1 disk written as read after them"),
            std::string::npos)
      << merge.out;
  const std::string merged = (dir_.path() / "out.d88").string();
  EXPECT_TRUE(ReadBack(merged, 4) == ReadBack(dir_.path() / "other.d88", 0));
  EXPECT_EQ(ReadBack(merged, 5).media, -1);
  EXPECT_EQ(Run(kInfo, {"out.d88"}).status, 0);

  d88test::TempDir cut;
  const ProcessResult extract = d88test::RunProcess(kExtract, {kExtract, merged}, cut.path());
  EXPECT_EQ(extract.status, 0);
  EXPECT_EQ(extract.out, d88test::DiskOutput(0) + d88test::DiskOutput(1) + d88test::DiskOutput(2) +
                             d88test::DiskOutput(3));

  args.insert(args.begin(), "--json");
  const ProcessResult json = Run(kMerge, args);
  EXPECT_EQ(json.status, 0);
  const std::string report = dir_.Write("merge.json", Bytes(json.out.begin(), json.out.end()));
  const ProcessResult read = d88test::ReadReport(
      KALMIDO_PYTHON, d88test::kMergeSchema,
      "import json, sys\n"
      "r = json.load(open(sys.argv[1]))\n"
      "print(r['converted'], r['verdict']['converted'], r['verdict']['convertedUnclean'])\n",
      report, {}, dir_.path());
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.out,
            "[{'dump': 1, 'path': 'other.hfe', 'position': 4, 'sectors': 80, 'clean': 80, "
            "'text': 'converted other.hfe (dump 1): written as read, the disk at position 4 of "
            "out.d88: 80 sectors, 80 clean'}] 1 0\n");
}

// A 40-cylinder disk read on an 80-track drive: each track says which two
// drive tracks read it; a track read where its IDs say says nothing of it.
TEST_F(CaptureCliTest, EachTrackSaysWhereTheDriveFoundIt) {
  CaptureOptions doubleStep = Drive();
  doubleStep.doubleStep = true;
  const std::string stepped = dir_.Write("stepped.scp", d88build::EncodeScp(Disk(1), doubleStep));
  const ProcessResult tracks = Run(kInfo, {"--tracks", "0", stepped});
  EXPECT_EQ(tracks.status, 0);
  EXPECT_EQ(tracks.err, "");
  EXPECT_NE(d88test::Flat(tracks.out)
                .find("track 0 C 0 H 0 1 record: 0/0/1/1 capture: found at drive tracks 0 and 2; "
                      "1 sector read cleanly in the first revolution, 0 only in a later one, 0 "
                      "with no good copy track 48 C 24 H 0"),
            std::string::npos)
      << tracks.out;
  EXPECT_NE(tracks.out.find("capture: SCP flux, 3 revolutions, 250 kbps, 294 rpm, 39 "
                            "cylinders,\n  read on 156 drive tracks;"),
            std::string::npos)
      << tracks.out;
  const ProcessResult report = Run(kInfo, {"--json", stepped});
  const std::string reportPath =
      dir_.Write("report.json", Bytes(report.out.begin(), report.out.end()));
  EXPECT_EQ(d88test::SchemaFaults(KALMIDO_PYTHON, d88test::kInfoSchema, reportPath), "");
  EXPECT_NE(report.out.find("\"track\": 48,\n"), std::string::npos);
  EXPECT_NE(d88test::Flat(report.out).find("\"driveTracks\": [ 96, 98 ], \"driveTrackCount\": 2"),
            std::string::npos)
      << report.out;

  const std::string straight = dir_.Write("straight.hfe", d88build::EncodeHfe(Disk(1), Drive()));
  EXPECT_NE(d88test::Flat(Run(kInfo, {"--tracks", "0", straight}).out)
                .find("track 0 C 0 H 0 1 record: 0/0/1/1 capture: 1 sector read cleanly"),
            std::string::npos);
}

Bytes ScpHeader(uint8_t revolutions) {
  Bytes scp(0x10 + 168 * 4, 0);
  scp[0] = 'S';
  scp[1] = 'C';
  scp[2] = 'P';
  scp[5] = revolutions;
  scp[8] = 1;
  return scp;
}

// One track of one revolution whose flux is count copies of value.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a flux time, then how often
Bytes ScpOfFlux(uint16_t value, uint32_t count) {
  Bytes scp = ScpHeader(1);
  d88build::PutLE32(scp, 0x10, static_cast<uint32_t>(scp.size()));
  const Bytes track = {'T', 'R', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
  scp.insert(scp.end(), track.begin(), track.end());
  d88build::PutLE32(scp, 0x2B0 + 8, count);
  for (uint32_t i = 0; i < count; ++i) {
    scp.push_back(static_cast<uint8_t>(value >> 8));
    scp.push_back(static_cast<uint8_t>(value));
  }
  return scp;
}

Bytes HfeOfLength(uint16_t length) {
  Bytes hfe = d88build::EncodeHfe(Disk(0), CaptureOptions());
  hfe.resize(size_t{3} * 512);
  hfe[9] = 1;  // one cylinder
  d88build::PutLE16(hfe, 512 + 2, length);
  return hfe;
}

// An HFE v3 cylinder of opcodes only: rates set to 0 and over again, the
// last a skip whose byte lies past the track's end.
Bytes HfeV3OfOpcodes() {
  Bytes hfe = HfeOfLength(512);
  std::memcpy(hfe.data(), "HXCHFEV3", 8);
  for (size_t at = 1024; at < hfe.size(); at += 2) {
    hfe[at] = 0x4F;      // SETBITRATE
    hfe[at + 1] = 0x00;  // of divisor 0
  }
  hfe[1024 + 254] = 0xCF;  // SKIPBITS, its count 0 the last byte
  hfe[1024 + 510] = 0xCF;
  return hfe;
}

// A capture is read from a spool, but the file it was decoded from is the
// input still: neither tool writes over it.
TEST_F(CaptureCliTest, TheCaptureIsNeverAnOutput) {
  const Bytes capture = d88build::EncodeHfe(Disk(0), CaptureOptions());
  dir_.Write("DEMO", capture);
  const ProcessResult extract = Run(kExtract, {"DEMO"});
  EXPECT_EQ(extract.status, 2);
  EXPECT_NE(extract.err.find("cannot write DEMO: it is the image being read\n"), std::string::npos)
      << extract.err;
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "DEMO"), capture);

  const ProcessResult merge = Run(KALMIDO_MERGE, {"-o", "DEMO", "DEMO"});
  EXPECT_EQ(merge.status, 2);
  EXPECT_EQ(merge.err,
            std::string(KALMIDO_MERGE) + ": cannot write DEMO: it is dump 1, being merged\n");
  EXPECT_EQ(d88test::ReadFile(dir_.path() / "DEMO"), capture);
}

TEST_F(CaptureCliTest, HostileCapturesEndCleanlyWithTheirReason) {
  Bytes claimsRevolutions = ScpHeader(255);
  d88build::PutLE32(claimsRevolutions, 0x10, 0x2B0);
  claimsRevolutions.insert(claimsRevolutions.end(), {'T', 'R', 'K', 0});
  Bytes pointsAtItself = ScpHeader(1);
  d88build::PutLE32(pointsAtItself, 0x10, 0x10);
  Bytes scpPastEnd = ScpHeader(1);
  d88build::PutLE32(scpPastEnd, 0x10, static_cast<uint32_t>(scpPastEnd.size() + 4096));
  Bytes hfePastEnd = HfeOfLength(512);
  d88build::PutLE16(hfePastEnd, 512, 0x100);  // its first block far past the file's end
  struct Case {
    const char* what;
    std::string name;
    Bytes capture;
    std::string reason;
    // What the checker names it; an HFE header padded with 0xFF reads as
    // a disk's, as it always has.
    std::string looksLike;
  };
  const Case cases[] = {
      {"255 revolutions claimed", "revs.scp", claimsRevolutions,
       "track 0 lies past the end of the file", "a flux capture (SCP)"},
      {"a track table pointing at itself", "self.scp", pointsAtItself,
       "track 0 lies within the header", "a flux capture (SCP)"},
      {"an SCP track past the end of the file", "past.scp", scpPastEnd,
       "track 0 lies past the end of the file", "a flux capture (SCP)"},
      {"an HFE track past the end of the file", "past.hfe", hfePastEnd,
       "cylinder 0 passes the end of the file", ""},
      {"flux of zeros only", "zeros.scp", ScpOfFlux(0, 100000), "no sector of it decodes",
       "a flux capture (SCP)"},
      {"flux of 0xFFFF only", "ffff.scp", ScpOfFlux(0xFFFF, 100000), "no sector of it decodes",
       "a flux capture (SCP)"},
      {"an HFE track of length 0", "empty.hfe", HfeOfLength(0), "no sector of it decodes", ""},
      {"an HFE track of length 65535", "long.hfe", HfeOfLength(65535),
       "cylinder 0 passes the end of the file", ""},
      {"an HFE v3 track of opcodes only", "opcodes.hfe", HfeV3OfOpcodes(),
       "no sector of it decodes", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.Write(c.name, c.capture);
    const std::string said = ": " + path + ": the capture does not decode: " + c.reason + "\n";
    const ProcessResult extract = Run(kExtract, {path});
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(extract.err, "kalmido-extract" + said + d88test::kOpenErrorText);
    const ProcessResult info = Run(kInfo, {path});
    EXPECT_EQ(info.status, 4);
    EXPECT_EQ(info.err.find(kInfo + said), 0U) << info.err;
    EXPECT_NE(d88test::Flat(info.out).find(c.looksLike), std::string::npos) << info.out;
  }
}

}  // namespace
