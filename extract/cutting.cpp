#include "extract/cutting.h"

#include <algorithm>
#include <cstdio>

#include "console/globals.h"
#include "console/messages.h"
#include "extract/outputfile.h"
#include "set/cutrule.h"

namespace kalmido {

CutRequest CataloguedCut(const char* name, const CutEntry& entry) {
  return CutRequest{name, RunStart(entry), kSetSizeCode, 0, entry.length};
}

CutResult CutRun(d88::D88Image& image, TransferBuffer& buffer, const CutRequest& cut) {
  // A request the transfer buffer cannot hold reads nothing.
  if (cut.skip < 0 || cut.length < 0 || cut.length > kBufferSize - cut.skip) {
    return CutResult::kNothingRead;
  }
  const uint32_t failuresBefore = image.GetReadFailureCount();
  const d88::SectorAddress& at = cut.start;
  const int32_t count =
      image.ReadSectors(at.track, at.c, at.h, at.r, cut.sizeCode, buffer, cut.skip + cut.length);
  const bool readFailed = image.GetReadFailureCount() != failuresBefore;
  if (!CutWritesFile(count, readFailed)) {
    // A run that found nothing is no news; one that a fault stopped is.
    if (readFailed) {
      std::fprintf(ErrorStream(), "not written: %s: a read of the image failed during its cut\n",
                   cut.name);
    }
    return readFailed ? CutResult::kReadFailed : CutResult::kNothingRead;
  }
  std::printf("cutting ... %s\n", cut.name);
  // A run that broke off yields only the bytes found: what lies beyond them
  // in the buffer belongs to an earlier read, not to this file.
  const int32_t found = std::min(cut.length, std::max(0, count - cut.skip));
  if (found < cut.length) {
    std::fprintf(ErrorStream(), "short run: %s holds %d of %d bytes\n", cut.name, found,
                 cut.length);
  }
  if (!ReplaceOutput(image, cut.name, buffer + cut.skip, found)) {
    return CutResult::kOutputFailed;
  }
  return found < cut.length ? CutResult::kShort : CutResult::kWritten;
}

bool ExtractDiskFrom(d88::D88Image& image, TransferBuffer& buffer, int32_t disk) {
  bool allWritten = true;
  ForEachCataloguedFile(disk, [&](const char* name, const CutEntry& entry) {
    // A failed cut does not end the walk: every other file is still cut.
    if (CutRun(image, buffer, CataloguedCut(name, entry)) == CutResult::kOutputFailed) {
      allWritten = false;
    }
  });
  return allWritten;
}

}  // namespace kalmido

kalmido::CutResult CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r,
                           int32_t n, int32_t skip, int32_t length) {
  return kalmido::CutRun(g_image, g_buffer,
                         kalmido::CutRequest{name, {track, c, h, r}, n, skip, length});
}

bool ExtractDisk(int32_t n) { return kalmido::ExtractDiskFrom(g_image, g_buffer, n); }
