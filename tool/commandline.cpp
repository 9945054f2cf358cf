#include "tool/commandline.h"

#include <cstdint>
#include <cstdio>

#include "tool/bootsector.h"
#include "tool/cutting.h"
#include "tool/globals.h"
#include "tool/recognition.h"

namespace {

constexpr int kMinArguments = 2;  // invocation name and d88file
constexpr int kMaxArguments = 3;  // and DiskNo

constexpr const char* kDefaultProgramName = "kalmido-extract";

// "ファイルをオープンできません.\n" in CP932.
constexpr const char* kOpenError =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

// "Disk %d を認識しました.\n" in CP932.
constexpr const char* kRecognisedFormat =
    "Disk %d \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

int PrintUsage(const char* programName) {
  std::fprintf(stderr, "Usage: %s [d88file] (DiskNo.)\n", programName);
  return kExitCannotStart;
}

// Only the first character of DiskNo counts, and it must be a digit 0 to 3.
bool ParseDiskNo(const char* argument, int32_t& diskNo) {
  diskNo = argument[0] - '0';
  return diskNo >= kSystemDisk && diskNo <= kLastDataDisk;
}

// Recognises the selected disk and cuts its files; false when an output
// file could not be written.
bool VisitDisk(int32_t index, int32_t diskNo) {
  const int32_t bootBytes = LoadDisk(index);
  const int32_t disk = RecogniseDisk(g_buffer, bootBytes, diskNo);
  if (disk == kNotRecognised) {
    return true;
  }
  std::printf(kRecognisedFormat, disk);
  return ExtractDisk(disk);
}

}  // namespace

int RunTool(int argc, const char* const* argv) {
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : kDefaultProgramName;
  if (argc < kMinArguments || argc > kMaxArguments) {
    return PrintUsage(programName);
  }
  int32_t diskNo = kAutomatic;
  if (argc == kMaxArguments) {
    if (!ParseDiskNo(argv[2], diskNo)) {
      return PrintUsage(programName);
    }
  }
  if (!g_image.Open(argv[1])) {
    std::fputs(kOpenError, stderr);
    return kExitCannotStart;
  }
  bool allWritten = true;
  const int32_t count = g_image.GetDiskCount();
  for (int32_t i = 0; i < count; ++i) {
    allWritten = VisitDisk(i, diskNo) && allWritten;
  }
  return allWritten ? kExitSuccess : kExitOutputFailed;
}
