/*
 * Supplies the reference values that the extraction tests compare with: a table placing 34 files
 * by disk, track and sector, and the message lines as raw CP932 bytes. ExpectedContent walks a
 * table row sector by sector and rebuilds the file from the image builder's SectorContent, so the
 * bytes depend only on the row and the seed. The message functions build on one another, and the
 * progress lines follow the order of the table.
 */
#include "tests/support/expectedset.h"

#include <stdexcept>

namespace d88test {

const char kOpenErrorText[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";
namespace {

const std::string kRecognisedSuffix = "\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

}  // namespace

std::string Recognised(int disk) {
  return "Disk " + std::to_string(disk) + " " + kRecognisedSuffix;
}

// Lengths are whole multiples of 256 bytes. MUS100 has 1024, so 4 sectors: R 7 to 10 of track 75.
const ExpectedFile kSetFiles[34] = {
    {"DEMO", 0, 76, 1, 4096, 76, 16},    {"MUS100", 1, 75, 7, 1024, 75, 10},
    {"MUS101", 1, 75, 11, 2816, 76, 5},  {"MUS102", 1, 76, 6, 1280, 76, 10},
    {"MUS103", 1, 76, 11, 1024, 76, 14}, {"MUS104", 1, 76, 15, 1280, 77, 3},
    {"MUS105", 1, 77, 4, 512, 77, 5},    {"MUS106", 1, 77, 6, 1280, 77, 10},
    {"MUS200", 2, 48, 16, 2816, 49, 10}, {"MUS201", 2, 49, 11, 2304, 50, 3},
    {"MUS202", 2, 50, 4, 5888, 51, 10},  {"MUS203", 2, 51, 11, 4096, 52, 10},
    {"MUS204", 2, 52, 11, 4864, 53, 13}, {"MUS205", 2, 53, 14, 2304, 54, 6},
    {"MUS206", 2, 54, 7, 3072, 55, 2},   {"MUS207", 2, 55, 3, 5120, 56, 6},
    {"MUS208", 2, 56, 7, 2048, 56, 14},  {"MUS209", 2, 56, 15, 1024, 57, 2},
    {"MUS210", 2, 57, 3, 1792, 57, 9},   {"MUS211", 2, 57, 10, 1024, 57, 13},
    {"MUS212", 2, 57, 14, 4864, 58, 16}, {"MUS213", 2, 59, 1, 3072, 59, 12},
    {"MUS300", 3, 65, 8, 5120, 66, 11},  {"MUS301", 3, 66, 12, 4864, 67, 14},
    {"MUS302", 3, 67, 15, 4608, 68, 16}, {"MUS303", 3, 69, 1, 4096, 69, 16},
    {"MUS304", 3, 70, 1, 5632, 71, 6},   {"MUS305", 3, 71, 7, 3072, 72, 2},
    {"MUS306", 3, 72, 12, 2304, 73, 4},  {"MUS307", 3, 73, 5, 7424, 75, 1},
    {"MUS308", 3, 75, 12, 768, 75, 14},  {"MUS309", 3, 75, 15, 3584, 76, 12},
    {"MUS310", 3, 76, 13, 1024, 76, 16}, {"MUS311", 3, 77, 1, 2560, 77, 10},
};

// Its sectors from (track, firstR) on, R 1 to 16 per track.
Bytes ExpectedContent(const ExpectedFile& file, int seed) {
  Bytes out;
  int track = file.track;
  int r = file.firstR;
  for (int sector = 0; sector < file.length / 256; ++sector) {
    const Bytes data = d88build::SectorContent(seed, track, r);
    out.insert(out.end(), data.begin(), data.end());
    // No step after the last sector, so track and r still name it for the check below. MUS101
    // takes 11 sectors from track 75, R 11: six up to R 16, then R 1 to 5 of track 76.
    if (sector + 1 < file.length / 256) {
      r = r == 16 ? 1 : r + 1;
      track += r == 1 ? 1 : 0;
    }
  }
  // A mistyped row throws here instead of yielding plausible but wrong bytes.
  if (track != file.lastTrack || r != file.lastR) {
    throw std::logic_error(std::string("the run of ") + file.name + " ends elsewhere");
  }
  return out;
}

std::string CuttingLines(int disk) {
  std::string out;
  for (const ExpectedFile& file : kSetFiles) {
    if (file.disk == disk) {
      out += std::string("cutting ... ") + file.name + "\n";
    }
  }
  return out;
}

std::string DiskOutput(int disk) { return Recognised(disk) + CuttingLines(disk); }

}  // namespace d88test
