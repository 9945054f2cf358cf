#include "extract/cutting.h"

#include <algorithm>
#include <cstdio>

#include "console/messages.h"
#include "output/outputfile.h"
#include "set/cutrule.h"
#include "set/fileread.h"

namespace kalmido {

namespace {

// Decides from what the cut's read delivered whether it writes, says so
// and writes its length from offset skip.
CutResult FinishCut(d88::D88Image& image, const TransferBuffer& buffer, OutputFiles& outputs,
                    const CutRequest& cut, const d88::ReadOutcome& read) {
  if (!CutWritesFile(read.bytes, read.failed)) {
    // A run that found nothing is no news; one that a fault stopped is.
    if (read.failed) {
      std::fprintf(FlushStdoutForStderr(),
                   "not written: %s: a read of the image failed during its cut\n", cut.name);
    }
    return read.failed ? CutResult::kReadFailed : CutResult::kNothingRead;
  }
  std::printf("cutting ... %s\n", cut.name);
  // A run that broke off yields only the bytes found: what lies beyond them
  // in the buffer belongs to an earlier read, not to this file.
  const int32_t found = std::min(cut.length, std::max(0, read.bytes - cut.skip));
  if (found < cut.length) {
    std::fprintf(FlushStdoutForStderr(), "short run: %s holds %d of %d bytes\n", cut.name, found,
                 cut.length);
  }
  if (!outputs.ReplaceOutput(image, cut.name, buffer + cut.skip, found)) {
    return CutResult::kOutputFailed;
  }
  return found < cut.length ? CutResult::kShort : CutResult::kWritten;
}

// The cut of a catalogued file as a request: nothing dropped.
CutRequest CataloguedCut(const char* name, const CutEntry& entry) {
  return CutRequest{name, RunStart(entry), kSetSizeCode, 0, entry.length};
}

}  // namespace

CutResult CutRun(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                 const char* name, const CutEntry& entry) {
  const FileRead read = ReadCataloguedFile(image, entry, buffer, kBufferSize, SectorLookups::kNone);
  return FinishCut(image, buffer, outputs, CataloguedCut(name, entry), read.run);
}

CutResult CutRequested(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                       const CutRequest& cut) {
  // A request the transfer buffer cannot hold reads nothing.
  if (cut.skip < 0 || cut.length < 0 || cut.length > kBufferSize - cut.skip) {
    return CutResult::kNothingRead;
  }
  const d88::ReadOutcome read =
      image.ReadStoredRangeRun(cut.start, cut.sizeCode, buffer, cut.skip + cut.length);
  return FinishCut(image, buffer, outputs, cut, read);
}

bool ExtractDiskFrom(d88::D88Image& image, TransferBuffer& buffer, OutputFiles& outputs,
                     int32_t setDisk) {
  // A failed cut does not end the walk: every other file is still cut.
  bool allWritten = true;
  ForEachCataloguedFile(setDisk, [&](const char* name, const CutEntry& entry) {
    if (CutRun(image, buffer, outputs, name, entry) == CutResult::kOutputFailed) {
      allWritten = false;
    }
  });
  return allWritten;
}

}  // namespace kalmido

namespace {

// The seam's output files, beside the tools' own reader and buffer; its
// folder is never synced, as no run ends here.
kalmido::OutputFiles g_seamOutputs;

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the extraction's own seam
bool CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
             int32_t skip, int32_t length) {
  const int32_t sizeCode = n;
  const kalmido::CutResult result =
      kalmido::CutRequested(g_image, g_buffer, g_seamOutputs,
                            kalmido::CutRequest{name, {track, c, h, r}, sizeCode, skip, length});
  return result == kalmido::CutResult::kWritten || result == kalmido::CutResult::kShort;
}

void ExtractDisk(int32_t n) {
  const int32_t setDisk = n;
  kalmido::ForEachCataloguedFile(setDisk, [](const char* name, const kalmido::CutEntry& entry) {
    const d88::SectorAddress at = kalmido::RunStart(entry);
    // Each cut's result is not consulted: a failed cut does not end the walk.
    CutFile(name, at.track, at.c, at.h, at.r, kalmido::kSetSizeCode, 0, entry.length);
  });
}
