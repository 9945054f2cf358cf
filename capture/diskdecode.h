// A capture decoded into one D88 disk: every drive track read, each
// placed at the track its IDs name (two drive tracks naming one track,
// as a 40-cylinder disk read on an 80-track drive gives, are revolutions
// of the same track), and the disk written through the D88 writer.
#pragma once

#include <cstdio>

#include "capture/containers.h"
#include "capture/trackvote.h"

namespace capture {

// What a decoded capture was, for the report of it.
struct CaptureSummary {
  Kind kind = Kind::kNone;  // kNone: the input was no capture
  int32_t revolutions = 0;  // of each drive track, as the capture holds them
  int32_t rateKbps = 0;     // the fastest data rate its tracks were read at
  int32_t cylinders = 0;    // of the disk decoded
  int32_t driveTracks = 0;  // the drive's tracks it holds
  // Two drive tracks read each track of the disk: a 40-cylinder disk read
  // on an 80-track drive.
  bool doubleStepped = false;
  // Its sectors by the revolution that first read them with a good CRC.
  Rescues rescues;
};

// Decodes the capture in into a D88 image on out, and says what it was in
// summary; false with the reason when the capture cannot be read or the
// image not written.
bool DecodeToD88(std::FILE* in, std::FILE* out, Reason& reason, CaptureSummary& summary);

}  // namespace capture
