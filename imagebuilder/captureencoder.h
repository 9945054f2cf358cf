// Lays a D88 image (as DiskBuilder builds it) down as a floppy drive would
// read it back: IBM MFM or FM cells per track, then an HFE v1 or v3
// bitstream or an SCP flux capture of those cells. Test code, never linked into the
// tools. Written from the public descriptions of the two containers.
//
// A record of density 0x40 is written in FM; its deleted mark 0x10 gives a
// deleted-data mark (F8); a record whose status is 0xF0 gets an ID field
// and no data field. Records are laid in the order the image holds them,
// a repeated ID included.
#pragma once

#include <cstdint>
#include <vector>

#include "imagebuilder/d88builder.h"

namespace d88build {

// A sector whose data CRC is broken in the given revolutions (from 0).
struct SpoiledSector {
  int track = 0;  // the D88 track index
  int r = 1;
  std::vector<int> revolutions;
};

struct CaptureOptions {
  int dataRateKbps = 250;  // 250, 300 or 500: the MFM data rate
  int rpm = 300;
  int revolutions = 1;      // SCP only; HFE holds one
  double jitter = 0.0;      // each edge moved by up to this fraction of a cell
  double slowness = 0.0;    // 0.02: the drive turns 2 % slow
  bool doubleStep = false;  // 40 cylinders read on 80 drive tracks
  bool indexCued = true;    // SCP flag: revolutions start at the index
  std::vector<SpoiledSector> spoiled;
  uint32_t seed = 1;
  int weakByte = -1;  // HFE v3: this byte of each side's cells written weak
};

// The cells of one track, one bit a cell, a 1 for a flux transition.
using Cells = std::vector<uint8_t>;

// The cells of D88 track `index` of image (the first disk), for the given
// revolution; empty where the track is absent.
Cells EncodeTrack(const Bytes& image, int index, const CaptureOptions& options, int revolution);

Bytes EncodeHfe(const Bytes& image, const CaptureOptions& options);
// HFE v3: its rate set, its index set within the track, a byte written
// past skipped cells, the shorter side filled with NOPs.
Bytes EncodeHfeV3(const Bytes& image, const CaptureOptions& options);
Bytes EncodeScp(const Bytes& image, const CaptureOptions& options);

// The CRC-16-CCITT of bytes (polynomial 0x1021, from crc).
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc = 0xFFFF);

}  // namespace d88build
