#include "extract/extractimage.h"

#include <cstdio>

#include "console/exitstatus.h"
#include "console/messages.h"
#include "extract/cutting.h"
#include "set/diskpreparation.h"
#include "set/recognition.h"

namespace kalmido {

namespace {

// "Disk %d を認識しました.\n" in CP932.
constexpr const char* kRecognisedFormat =
    "Disk %d \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

// Announces disk `setDisk` of the set and cuts its files; false when an
// output file could not be written. A disk not recognised is passed over.
bool ExtractRecognised(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                       int32_t setDisk) {
  if (setDisk == kNotRecognised) {
    return true;
  }
  std::printf(kRecognisedFormat, setDisk);
  return ExtractDiskFrom(image, buffer, outputs, setDisk);
}

}  // namespace

int ExtractImage(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                 const char* imagePath, int32_t diskNo) {
  // A read that failed while the chain was found, or while a pipe was
  // taken in, may have hidden disks: said before any disk is visited.
  int status = ReportReadFailure(image, imagePath, kDiskChain);
  ReportSpoolCap(image, imagePath);
  const int32_t count = image.GetDiskCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t bootBytes = PrepareDisk(image, i, buffer);
    if (!ExtractRecognised(image, buffer, outputs, RecogniseDisk({buffer, bootBytes}, diskNo))) {
      status = WorseStatus(status, kExitOutputFailed);
    }
    status = WorseStatus(status, ReportReadFailure(image, imagePath, i));
  }
  return status;
}

}  // namespace kalmido
