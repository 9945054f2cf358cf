// Where the tools open an input: a capture, known by its content, is
// decoded into an unnamed temporary file in TMPDIR and that is opened as
// the D88 image, so that the reader never meets a capture.
#pragma once

#include <cstdio>

#include "capture/containers.h"
#include "capture/diskdecode.h"
#include "d88/d88image.h"

namespace capture {

enum class Opened {
  kNotCapture,  // no capture: the image stays as it was opened
  kStream,      // a pipe, a FIFO or a device: open it, then DecodeStreamedCapture
  kDecoded,     // the decoded image is open in image instead
  kFailed,      // a capture that does not decode: reason says why
};

// Looks at the start of the file at path (null: standard input) with
// pread, so that an image's own reads stay as they were, and, for a
// capture, decodes the file and opens the result in image. A pipe, a
// FIFO or a device is left to DecodeStreamedCapture, once it is open
// (kStream): the decoder seeks.
// summary, where one is asked for, says what the capture was (kind kNone
// for no capture); it is large, so it is kept in fixed storage.
Opened OpenCapture(d88::D88Image& image, const char* path, Reason& reason, CaptureSummary* summary);

// For an input that OpenCapture found a stream (kStream) and that was then
// opened as it is: where its first bytes, as the reader took them in, are
// a capture's, what it holds is copied from the reader into an unnamed
// temporary file and decoded as a file would be, and the result opened in
// image.
Opened DecodeStreamedCapture(d88::D88Image& image, Reason& reason, CaptureSummary* summary);

}  // namespace capture
