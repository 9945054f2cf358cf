#include "survey/openimage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/captureopen.h"
#include "console/commandline.h"
#include "console/shownpath.h"
#include "report/words.h"

namespace kalmido {

namespace {

void SayUndecoded(const char* programName, const char* path, const capture::Reason& reason) {
  std::fprintf(stderr, "%s: %s: the capture does not decode: %s\n", programName,
               ShownPath(ImageName(path)).Text(), reason.text);
}

// A capture that came through a pipe, a FIFO or a device is known once the
// reader has taken its start in; one that does not decode stays open as
// it is, as a file's does.
void DecodeStreamed(d88::D88Image& image, const char* programName, const char* path,
                    capture::CaptureSummary* capture) {
  capture::Reason reason;
  const capture::Opened streamed = capture::DecodeStreamedCapture(image, reason, capture);
  if (streamed == capture::Opened::kFailed) {
    SayUndecoded(programName, path, reason);
  }
  if (capture != nullptr && streamed != capture::Opened::kDecoded) {
    capture->Reset();
  }
}

}  // namespace

bool OpenImageOperand(d88::D88Image& image, const char* programName, const char* path,
                      int& openError, capture::CaptureSummary* capture) {
  const bool standardInput = std::strcmp(path, kStandardInputName) == 0;
  capture::Reason reason;
  const capture::Opened captured =
      capture::OpenCapture(image, standardInput ? nullptr : path, reason, capture);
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
    SayUndecoded(programName, path, reason);
  }
  errno = 0;
  const bool opened = standardInput ? image.OpenStream(stdin) : image.Open(path);
  openError = opened ? 0 : errno;
  if (!opened) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", programName, ShownPath(ImageName(path)).Text(),
                 OpenFailureReason(openError));
    return false;
  }
  if (captured == capture::Opened::kStream) {
    DecodeStreamed(image, programName, path, capture);
  }
  return true;
}

}  // namespace kalmido
