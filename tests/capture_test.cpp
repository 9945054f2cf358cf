// Captures made by the image builder's encoder decoded back: every record,
// its marks and its place, at each density and data rate, through both
// containers and the ways a drive reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/diskdecode.h"
#include "imagebuilder/captureencoder.h"
#include "imagebuilder/d88builder.h"

namespace {

using d88build::Bytes;
using d88build::CaptureOptions;
using d88build::DiskBuilder;
using d88build::FormattedDisk;
using d88build::NumberedSectors;
using d88build::Sector;

struct Record {
  int track;
  std::vector<uint8_t> id;
  uint8_t density;
  uint8_t deleted;
  uint8_t status;
  Bytes data;
  bool operator==(const Record& o) const {
    return track == o.track && id == o.id && density == o.density && deleted == o.deleted &&
           status == o.status && data == o.data;
  }
};

std::vector<Record> Records(const Bytes& image) {
  std::vector<Record> records;
  for (int t = 0; t < d88::kTrackCount; ++t) {
    size_t at = d88build::GetLE32(image, d88build::TrackEntryOffset(t));
    if (at == 0) {
      continue;
    }
    const int count = image[at + 4] | image[at + 5] << 8;
    for (int i = 0; i < count; ++i) {
      const auto size = static_cast<size_t>(image[at + 14] | image[at + 15] << 8);
      records.push_back(
          {t,
           Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 4),
           image[at + 6], image[at + 7], image[at + 8],
           Bytes(image.begin() + static_cast<long>(at + 16),
                 image.begin() + static_cast<long>(at + 16 + size))});
      at += 16 + size;
    }
  }
  return records;
}

// The capture decoded; empty with the reason in why where it does not.
Bytes Decode(const Bytes& capture, std::string& why, capture::CaptureSummary* said = nullptr) {
  std::FILE* in = tmpfile();
  std::FILE* out = tmpfile();
  std::fwrite(capture.data(), 1, capture.size(), in);
  capture::Reason reason;
  Bytes image;
  if (capture::DecodeToD88(in, out, reason, said)) {
    std::rewind(out);
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
      image.push_back(static_cast<uint8_t>(c));
    }
  }
  why = reason.text;
  std::fclose(in);
  std::fclose(out);
  return image;
}

// Deleted data, an ID without its data field, a repeated ID.
Bytes MarkedDisk() {
  std::vector<Sector> sectors = NumberedSectors(2, 6, 1);
  sectors[1].deletedMark = 0x10;
  sectors[2].status = 0xF0;
  sectors[2].data.clear();
  sectors[4].r = sectors[3].r;
  sectors[4].data[0] = 0x77;
  return DiskBuilder().AddTrack(2, sectors).AddTrack(3, NumberedSectors(3, 16, 1)).Build();
}

using Encoder = Bytes (*)(const Bytes&, const CaptureOptions&);
constexpr Encoder kScp = d88build::EncodeScp;
constexpr Encoder kHfe = d88build::EncodeHfe;
constexpr Encoder kHfeV3 = d88build::EncodeHfeV3;

// The first byte of a track's cells, packed 8 a byte, within the data of
// its first MFM sector: 146 bytes before the first ID, 22 of it, a gap of
// 22 and 16 of the data field's start, 16 cells each.
constexpr int kFirstDataByte = (146 + 22 + 22 + 16) * 2;

struct RoundTrip {
  const char* name;
  Bytes image;
  Encoder encode;
  CaptureOptions options;
  uint8_t media;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a drive's figures, named at each use
CaptureOptions Options(int rate, int rpm, int revolutions, double jitter, double slowness) {
  CaptureOptions options;
  options.dataRateKbps = rate;
  options.rpm = rpm;
  options.revolutions = revolutions;
  options.jitter = jitter;
  options.slowness = slowness;
  return options;
}

TEST(CaptureTest, RoundTripsGiveEveryRecordBack) {
  CaptureOptions doubleStep = Options(250, 300, 2, 0.08, 0.0);
  doubleStep.doubleStep = true;
  CaptureOptions notCued = Options(250, 300, 3, 0.05, 0.01);
  notCued.indexCued = false;
  const RoundTrip cases[] = {
      {"HFE, 250 kbps", FormattedDisk(16, 1, false, 0x00), kHfe, Options(250, 300, 1, 0, 0), 0x00},
      {"SCP, 250 kbps, slow drive", FormattedDisk(16, 1, false, 0x00), kScp,
       Options(250, 300, 3, 0.1, 0.02), 0x00},
      {"SCP, 300 kbps at 360 rpm", FormattedDisk(16, 1, false, 0x00), kScp,
       Options(300, 360, 2, 0.08, -0.01), 0x00},
      {"SCP, 500 kbps, 1024-byte sectors", FormattedDisk(8, 3, false, 0x20), kScp,
       Options(500, 360, 2, 0.08, 0.02), 0x20},
      {"HFE, 500 kbps", FormattedDisk(8, 3, false, 0x20), kHfe, Options(500, 360, 1, 0, 0), 0x20},
      {"HFE, FM track 0", FormattedDisk(16, 0, true, 0x00), kHfe, Options(250, 300, 1, 0, 0), 0x00},
      {"SCP, FM track 0", FormattedDisk(16, 0, true, 0x00), kScp, Options(250, 300, 2, 0.08, 0.02),
       0x00},
      {"SCP, marks and a repeated ID", MarkedDisk(), kScp, Options(250, 300, 2, 0.05, 0), 0x00},
      {"HFE, marks and a repeated ID", MarkedDisk(), kHfe, Options(250, 300, 1, 0, 0), 0x00},
      {"SCP, 40 cylinders on 80 tracks", FormattedDisk(16, 1, false, 0x00), kScp, doubleStep, 0x00},
      {"HFE, 40 cylinders on 80 tracks", FormattedDisk(16, 1, false, 0x00), kHfe, doubleStep, 0x00},
      {"SCP, first revolution not from the index", FormattedDisk(16, 1, false, 0x00), kScp, notCued,
       0x00},
      // Edges shaken so far that the fast clock loop, following them, loses
      // sectors in every revolution; the slow loop's second pass holds them.
      {"SCP, edges shaken over a quarter of a cell", FormattedDisk(16, 1, false, 0x00), kScp,
       Options(250, 300, 2, 0.27, 0.02), 0x00},
      {"HFE v3, 250 kbps", FormattedDisk(16, 1, false, 0x00), kHfeV3, Options(250, 300, 1, 0, 0),
       0x00},
      {"HFE v3, 500 kbps", FormattedDisk(8, 3, false, 0x20), kHfeV3, Options(500, 360, 1, 0, 0),
       0x20},
      {"HFE v3, FM track 0", FormattedDisk(16, 0, true, 0x00), kHfeV3, Options(250, 300, 1, 0, 0),
       0x00},
      {"HFE v3, marks and a repeated ID", MarkedDisk(), kHfeV3, Options(250, 300, 1, 0, 0), 0x00},
      {"HFE v3, 40 cylinders on 80 tracks", FormattedDisk(16, 1, false, 0x00), kHfeV3, doubleStep,
       0x00},
  };
  static capture::CaptureSummary said;  // too large for the stack
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes capture = c.encode(c.image, c.options);
    std::string why;
    const Bytes decoded = Decode(capture, why, &said);
    ASSERT_FALSE(decoded.empty()) << why;
    EXPECT_EQ(decoded[d88::kMediaTypeOffset], c.media);
    EXPECT_EQ(Records(decoded), Records(c.image));
    // The drive's speed, as the revolutions' lengths give it.
    EXPECT_NEAR(said.rpm, c.options.rpm * (1 - c.options.slowness), 1.5);
  }
}

// HFE v3's own rate stands over its header's; 500 kbps makes it a 2HD.
TEST(CaptureTest, AnHfeV3TrackIsReadAtTheRateItSets) {
  Bytes capture =
      d88build::EncodeHfeV3(FormattedDisk(8, 3, false, 0x20), Options(500, 360, 1, 0, 0));
  d88build::PutLE16(capture, 12, 250);
  std::string why;
  const Bytes decoded = Decode(capture, why);
  ASSERT_FALSE(decoded.empty()) << why;
  EXPECT_EQ(decoded[d88::kMediaTypeOffset], 0x20);
}

// A weak byte within each track's first data field: that sector fails its
// data CRC (0xB0), every other record is read as written.
TEST(CaptureTest, AnHfeV3WeakByteFailsItsSectorsCrc) {
  CaptureOptions options = Options(250, 300, 1, 0, 0);
  options.weakByte = kFirstDataByte + 8;
  const Bytes image = FormattedDisk(16, 1, false, 0x00);
  std::string why;
  const Bytes decoded = Decode(d88build::EncodeHfeV3(image, options), why);
  ASSERT_FALSE(decoded.empty()) << why;
  std::vector<Record> expected = Records(image);
  std::vector<Record> got = Records(decoded);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const bool weak = got[i].id[2] == 1;
    EXPECT_EQ(got[i].status, weak ? 0xB0 : expected[i].status);
    EXPECT_EQ(got[i].data == expected[i].data, !weak);
    EXPECT_EQ(got[i].id, expected[i].id);
  }
}

// The last drive track of an SCP read track 0 again, after the tracks
// between: its revolutions still join track 0's, and the disk is as written.
TEST(CaptureTest, ADriveTrackReadOutOfOrderJoinsItsTrack) {
  const Bytes image = FormattedDisk(16, 1, false, 0x00);
  Bytes capture = d88build::EncodeScp(image, Options(250, 300, 2, 0.05, 0));
  const int last = capture[7];
  constexpr size_t kTable = 0x10;
  d88build::PutLE32(capture, kTable + 4 * static_cast<size_t>(last),
                    d88build::GetLE32(capture, kTable));
  std::string why;
  static capture::CaptureSummary summary;  // too large for the stack
  const Bytes decoded = Decode(capture, why, &summary);
  ASSERT_FALSE(decoded.empty()) << why;
  EXPECT_EQ(Records(decoded), Records(image));
  EXPECT_EQ(summary.tracks[0].driveTrackCount, 2);
  EXPECT_EQ(summary.tracks[0].driveTracks[1], last);
  EXPECT_EQ(summary.tracks[0].rescues.firstRevolution, 16);
  EXPECT_EQ(summary.tracks[1].driveTrackCount, 1);
}

}  // namespace
