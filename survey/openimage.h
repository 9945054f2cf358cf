// Opening an image named on the command line, as kalmido-info and
// kalmido-merge take them: "-" is standard input.
#pragma once

#include "capture/diskdecode.h"
#include "d88/d88image.h"

namespace kalmido {

// Opens path into image, a capture decoded; false, with the reason on
// stderr after the program's name and the system's error number in
// openError (0 when the file opened but is none that can be read), when
// it cannot be opened. capture, where given, says what capture it was.
bool OpenImageOperand(d88::D88Image& image, const char* programName, const char* path,
                      int& openError, capture::CaptureSummary* capture = nullptr);

}  // namespace kalmido
