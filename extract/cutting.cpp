#include "extract/cutting.h"

#include <algorithm>
#include <cstdio>

#include "console/globals.h"
#include "console/messages.h"
#include "extract/outputfile.h"
#include "set/catalogue.h"

namespace kalmido {

CutResult CutRun(d88::D88Image& image, TransferBuffer& buffer, const char* name, int32_t track,
                 int32_t c, int32_t h, int32_t r, int32_t n, int32_t skip, int32_t length) {
  // A request the transfer buffer cannot hold reads nothing.
  if (skip < 0 || length < 0 || length > kBufferSize - skip) {
    return CutResult::kNothingRead;
  }
  const int32_t wanted = skip + length;
  const int32_t count = image.ReadSectors(track, c, h, r, n, buffer, wanted);
  if (count == 0) {
    return CutResult::kNothingRead;
  }
  std::printf("cutting ... %s\n", name);
  // A run that broke off yields only the bytes found: what lies beyond them
  // in the buffer belongs to an earlier read, not to this file.
  const int32_t found = std::min(length, std::max(0, count - skip));
  if (found < length) {
    std::fprintf(ErrorStream(), "short run: %s holds %d of %d bytes\n", name, found, length);
  }
  if (!ReplaceOutput(image, name, buffer + skip, found)) {
    return CutResult::kOutputFailed;
  }
  return found < length ? CutResult::kShort : CutResult::kWritten;
}

bool ExtractDiskFrom(d88::D88Image& image, TransferBuffer& buffer, int32_t n) {
  bool allWritten = true;
  ForEachCataloguedFile(n, [&](const char* name, const CutEntry& entry) {
    const d88::SectorAddress start = RunStart(entry);
    // A failed cut does not end the walk: every other file is still cut.
    if (CutRun(image, buffer, name, start.track, start.c, start.h, start.r, kSetSizeCode, 0,
               entry.length) == CutResult::kOutputFailed) {
      allWritten = false;
    }
  });
  return allWritten;
}

}  // namespace kalmido

kalmido::CutResult CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r,
                           int32_t n, int32_t skip, int32_t length) {
  return kalmido::CutRun(g_image, g_buffer, name, track, c, h, r, n, skip, length);
}

bool ExtractDisk(int32_t n) { return kalmido::ExtractDiskFrom(g_image, g_buffer, n); }
