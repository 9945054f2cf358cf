// A capture decoded into one D88 disk: every drive track read, each
// placed at the track its IDs name (two drive tracks naming one track,
// as a 40-cylinder disk read on an 80-track drive gives, are revolutions
// of the same track), and the disk written through the D88 writer.
#pragma once

#include <cstdio>

#include "capture/containers.h"

namespace capture {

// Decodes the capture in into a D88 image on out; false with the reason
// when the capture cannot be read or the image not written.
bool DecodeToD88(std::FILE* in, std::FILE* out, Reason& reason);

}  // namespace capture
