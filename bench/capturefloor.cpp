// The capture floor: a yardstick for the benchmark, never shipped. It does
// the least any decoder of a capture must: one read() of the whole file,
// then over every flux time of every revolution of every track one pass of
// the clock loop (the tool's first loop, the same arithmetic), the watch
// for the MFM sync, and a table-driven CRC over every byte the cells make
// after it; an HFE bitstream the same without the clock loop. Nothing is
// kept, voted or written; it prints the syncs found and a sum of the CRCs
// so that no step can be left out.
// Usage: capturefloor CAPTURE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "d88/byteorder.h"

namespace {

constexpr int64_t kMaxCapture = int64_t{64} << 20;
uint8_t g_file[kMaxCapture];
int64_t g_size = 0;

constexpr uint32_t kSync = 0x4489;
constexpr uint32_t kWordMask = 0xFFFF;
constexpr int kCellsPerByte = 16;

uint16_t g_crcTable[256];

void MakeCrcTable() {
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    g_crcTable[byte] = static_cast<uint16_t>(crc);
  }
}

// The cells of one revolution as they come: the sync watch, and after a
// sync each byte's data cells CRC'd.
struct CellWatch {
  uint32_t word = 0;
  int32_t phase = -1;  // cells since the last sync's byte began; -1: none yet
  uint32_t data = 0;
  uint16_t crc = 0xFFFF;
  uint64_t syncs = 0;
  uint64_t sum = 0;

  void Cell(uint32_t one) {
    word = (word << 1 | one) & kWordMask;
    if (word == kSync) {
      ++syncs;
      sum += crc;
      crc = 0xFFFF;
      phase = 0;
      return;
    }
    if (phase < 0) {
      return;
    }
    data = (phase & 1) != 0 ? data << 1 | one : data;
    if (++phase == kCellsPerByte) {
      crc = static_cast<uint16_t>(crc << 8 ^ g_crcTable[(crc >> 8 ^ data) & 0xFF]);
      data = 0;
      phase = 0;
    }
  }
};

// The tool's first clock loop.
struct Clock {
  double nominal;
  double period;
  double carry = 0;

  int32_t Cells(double ns) {
    const double span = ns + carry;
    double fit = std::floor(span / period + 0.5);
    fit = fit < 1 ? 1 : fit;
    const double error = span - fit * period;
    if (fit <= 8) {
      period += 0.05 * error / fit;
      period = period < nominal * 0.9 ? nominal * 0.9
                                      : (period > nominal * 1.1 ? nominal * 1.1 : period);
      carry = error * 0.5;
    } else {
      carry = 0;
    }
    return static_cast<int32_t>(fit);
  }
};

void Scp(CellWatch& watch) {
  const int revolutions = g_file[5];
  const int lastTrack = g_file[7];
  const double tickNs = 25.0 * (g_file[11] + 1);
  for (int64_t track = g_file[6]; track <= lastTrack; ++track) {
    const int64_t offset = d88::ReadLE32(g_file + 16 + 4 * track);
    for (int64_t rev = 0; rev < revolutions && offset != 0; ++rev) {
      const uint8_t* entry = g_file + offset + 4 + 12 * rev;
      const int64_t count = d88::ReadLE32(entry + 4);
      const uint8_t* flux = g_file + offset + d88::ReadLE32(entry + 8);
      Clock clock{2000.0, 2000.0};  // 250 kbps: a cell of 2 us
      uint32_t ticks = 0;
      for (int64_t i = 0; i < count; ++i) {
        const auto value = static_cast<uint32_t>(flux[2 * i] << 8 | flux[2 * i + 1]);
        ticks += value == 0 ? 65536 : value;
        if (value == 0) {
          continue;
        }
        const int32_t cells = clock.Cells(ticks * tickNs);
        ticks = 0;
        for (int32_t k = 1; k < cells; ++k) {
          watch.Cell(0);
        }
        watch.Cell(1);
      }
    }
  }
}

void Hfe(CellWatch& watch) {
  const int cylinders = g_file[9];
  const int64_t list = int64_t{d88::ReadLE16(g_file + 18)} * 512;
  for (int64_t c = 0; c < cylinders; ++c) {
    const int64_t start = int64_t{d88::ReadLE16(g_file + list + 4 * c)} * 512;
    const int32_t sideBytes = d88::ReadLE16(g_file + list + 4 * c + 2) / 2;
    for (int64_t side = 0; side < 2; ++side) {
      for (int64_t k = 0; k < sideBytes; ++k) {
        const uint8_t byte = g_file[start + (k / 256) * 512 + side * 256 + k % 256];
        for (int bit = 0; bit < 8; ++bit) {
          watch.Cell(byte >> bit & 1U);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s CAPTURE\n", argc > 0 ? argv[0] : "capturefloor");
    return 1;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat status = {};
  if (fd < 0 || fstat(fd, &status) != 0 || status.st_size > kMaxCapture ||
      read(fd, g_file, static_cast<size_t>(status.st_size)) != status.st_size) {
    std::perror(argv[1]);
    return 1;
  }
  close(fd);
  g_size = status.st_size;
  MakeCrcTable();
  CellWatch watch;
  if (std::memcmp(g_file, "SCP", 3) == 0) {
    Scp(watch);
  } else {
    Hfe(watch);
  }
  std::printf("%llu syncs, CRC sum %llu\n", static_cast<unsigned long long>(watch.syncs),
              static_cast<unsigned long long>(watch.sum));
  return 0;
}
