#include "extract/extractcommand.h"

#include <cstdint>
#include <cstdio>

#include "console/exitstatus.h"
#include "console/globals.h"
#include "console/messages.h"
#include "extract/extractimage.h"
#include "extract/outputfile.h"
#include "set/setgeometry.h"

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitOutputFailed;

constexpr int kMinArguments = 2;  // invocation name and d88file
constexpr int kMaxArguments = 3;  // and DiskNo

constexpr const char* kDefaultProgramName = "kalmido-extract";

// "ファイルをオープンできません.\n" in CP932.
constexpr const char* kOpenError =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

int PrintUsage(const char* programName) {
  std::fprintf(stderr, "Usage: %s [d88file] (DiskNo.)\n", programName);
  return kExitCannotStart;
}

// Only the first character of DiskNo counts, and it must be a digit 0 to 3.
bool ParseDiskNo(const char* argument, int32_t& diskNo) {
  diskNo = argument[0] - '0';
  return diskNo >= kalmido::kSystemDisk && diskNo <= kalmido::kLastDataDisk;
}

}  // namespace

int RunTool(int argc, const char* const* argv) {
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : kDefaultProgramName;
  if (argc < kMinArguments || argc > kMaxArguments) {
    return PrintUsage(programName);
  }
  int32_t diskNo = kalmido::kAutomatic;
  if (argc == kMaxArguments) {
    if (!ParseDiskNo(argv[2], diskNo)) {
      return PrintUsage(programName);
    }
  }
  const char* imagePath = argv[1];
  if (!g_image.Open(imagePath)) {
    std::fputs(kOpenError, stderr);
    return kExitCannotStart;
  }
  kalmido::CatchInterruptions();
  int status = kalmido::ExtractImage(g_image, g_buffer, imagePath, diskNo);
  if (!kalmido::FinishStandardOutput()) {
    status = kalmido::WorseStatus(status, kExitOutputFailed);
  }
  return status;
}
