// The run over the disks of an image: each disk prepared, recognised,
// announced and cut in chain order, and every failed read reported.
#pragma once

#include <cstdint>

#include "console/globals.h"
#include "d88/d88image.h"
#include "output/outputfile.h"

namespace kalmido {

// Extracts every recognised disk of the open image (diskNo: kAutomatic or
// a forced disk 0 to 3) into files written through outputs; returns the
// run's exit status. imagePath names the image in messages.
int ExtractImage(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                 const char* imagePath, int32_t diskNo);

}  // namespace kalmido
