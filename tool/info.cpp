// kalmido-info: what an image holds, and why each disk is or is not
// recognised and each file complete, partial or missing. It reads through
// the same reader, recognition and catalogues as the extraction, and
// writes nothing to disk.
#include "tool/info.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tool/console.h"
#include "tool/exitstatus.h"
#include "tool/globals.h"
#include "tool/infofacts.h"
#include "tool/inforeport.h"
#include "tool/reportwriter.h"

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitSuccess;

constexpr const char* kDefaultProgramName = "kalmido-info";

constexpr const char* kHelp =
    "Shows what a D88 image holds. With IMAGE alone: every disk of the image,\n"
    "how its boot sector makes it a disk of the KALMIDO II set or not, and for\n"
    "a recognised disk whether each of its files is complete, partial or\n"
    "missing. With DISK, a disk's position in the image from 0: its present\n"
    "tracks and the sector identifiers C/H/R/N of each in stored order.\n";

// Large enough for the longest track listing: kept out of the stack.
kalmido::TrackScratch g_trackScratch;

int PrintUsage(const char* programName, std::FILE* stream, int status) {
  std::fprintf(stream, "Usage: %s IMAGE [DISK]\n", programName);
  if (stream == stdout) {
    std::fputs(kHelp, stream);
  }
  return status;
}

// A disk position: decimal digits only, below the disk count.
bool ParseDiskPosition(const char* text, int32_t count, int32_t& index) {
  if (*text == '\0') {
    return false;
  }
  index = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || index >= count) {
      return false;
    }
    index = index * 10 + (*p - '0');
  }
  return index < count;
}

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// The report on every disk of the image; returns the run's status.
int WriteSummary(kalmido::ReportWriter& out, const char* imagePath) {
  int status = kExitSuccess;
  const int32_t count = g_image.GetDiskCount();
  kalmido::WriteImageLine(out, imagePath, count);
  kalmido::DiskFacts facts;
  for (int32_t index = 0; index < count && !out.Failed(); ++index) {
    kalmido::GatherDisk(g_image, g_buffer, index, facts);
    kalmido::WriteDiskReport(out, facts);
    status = kalmido::WorseStatus(status, kalmido::ReportReadFailure(g_image, imagePath, index));
  }
  return status;
}

}  // namespace

int RunInfo(int argc, const char* const* argv) {
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : kDefaultProgramName;
  if (argc >= 2 && IsHelp(argv[1])) {
    return PrintUsage(programName, stdout, kExitSuccess);
  }
  if (argc < 2 || argc > 3) {
    return PrintUsage(programName, stderr, kExitCannotStart);
  }
  const char* imagePath = argv[1];
  if (!g_image.Open(imagePath)) {
    std::fprintf(stderr, "%s: cannot open %s\n", programName, imagePath);
    return kExitCannotStart;
  }
  const int32_t count = g_image.GetDiskCount();
  int32_t index = 0;
  if (argc == 3 && !ParseDiskPosition(argv[2], count, index)) {
    std::fprintf(stderr, "%s: no disk %s in %s, which holds %d\n", programName, argv[2], imagePath,
                 count);
    return kExitCannotStart;
  }
  kalmido::ReportWriter out(stdout);
  int status = kalmido::ReportReadFailure(g_image, imagePath, kalmido::kDiskChain);
  if (argc == 3) {
    kalmido::WriteTrackListing(out, g_image, g_buffer, g_trackScratch, index);
    status = kalmido::WorseStatus(status, kalmido::ReportReadFailure(g_image, imagePath, index));
  } else {
    status = kalmido::WorseStatus(status, WriteSummary(out, imagePath));
  }
  if (!out.Finish()) {
    status = kalmido::WorseStatus(status, kalmido::kExitOutputFailed);
  }
  return status;
}
