/*
 * Tries an operand as a capture to decode into the image and, unless that succeeds, opens it as
 * the image itself, from the path or standard input. A failure of either attempt is told on
 * stderr, but only the second one decides the result and openError.
 */
#include "checker/openimage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/captureopen.h"
#include "checker/sentences.h"
#include "console/commandline.h"
#include "console/shownpath.h"

namespace kalmido {

bool OpenImageOperand(d88::D88Image& image, const char* programName, const char* path,
                      int& openError, capture::CaptureSummary* capture) {
  const bool standardInput = std::strcmp(path, kStandardInputName) == 0;
  capture::Reason reason;
  const capture::Opened captured =
      capture::OpenCapture(image, standardInput ? nullptr : path, reason, capture);
  // Without this, the caller's summary could describe a capture that the image was not decoded
  // from.
  if (capture != nullptr && captured != capture::Opened::kDecoded) {
    capture->Reset();
  }
  if (captured == capture::Opened::kDecoded) {
    openError = 0;
    return true;
  }
  // A capture that does not decode is opened as it is, so that the
  // checker names it for what it is.
  if (captured == capture::Opened::kFailed) {
    std::fprintf(stderr, "%s: %s: the capture does not decode: %s\n", programName,
                 ShownPath(ImageName(path)).Text(), reason.text);
  }
  // Cleared first, so that a failure that sets no errno does not report an earlier call's.
  errno = 0;
  const bool opened = standardInput ? image.OpenStream(stdin) : image.Open(path);
  openError = opened ? 0 : errno;
  if (!opened) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", programName, ShownPath(ImageName(path)).Text(),
                 OpenFailureReason(openError));
  }
  return opened;
}

}  // namespace kalmido
