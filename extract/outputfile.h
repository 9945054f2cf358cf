// Writing an output file so that its name only ever holds a whole file.
//
// The bytes go to a temporary file beside the output, named ".NAME.kalmido-
// PID-N" (no output name begins with a dot), created exclusively with the
// mode a new file gets; only once it is written and closed is it renamed
// over NAME. A failure, or a signal that ends the run, removes it and
// leaves whatever NAME held before. A symbolic link, FIFO or other file at
// NAME is replaced, never followed or opened.
#pragma once

#include <cstdint>
#include <cstdio>

#include "d88/d88image.h"

// The output file being written; no file is open between cuts.
extern std::FILE* g_outFile;

namespace kalmido {

// Replaces the file `name` by count bytes; false, with the reason on
// stderr, when it cannot. A name that is the image itself is refused.
bool ReplaceOutput(const d88::D88Image& image, const char* name, const uint8_t* bytes,
                   int32_t count);

// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary file of a
// cut in progress before they end the process as they otherwise would.
// Signals that the caller's shell ignores stay ignored.
void CatchInterruptions();

}  // namespace kalmido
