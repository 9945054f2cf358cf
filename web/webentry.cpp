// The two tools as the web page calls them: the same entry points as the
// executables, given an argument vector built from the page's choices.
// The page writes the image into the module's in-memory file system,
// makes the output folder current, and reads standard output and standard
// error byte by byte, so the CP932 messages reach it unchanged.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "checker/infocommand.h"
#include "extract/extractcommand.h"
#include "set/setgeometry.h"

namespace {

// "0" to "3", as DiskNo and --as take them; null for automatic.
const char* DiskNumberArgument(int diskNo) {
  static const char* const kNumbers[kalmido::kSetDiskCount] = {"0", "1", "2", "3"};
  return diskNo >= 0 && diskNo < kalmido::kSetDiskCount ? kNumbers[diskNo] : nullptr;
}

int Finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

}  // namespace

// kalmido-extract IMAGE [DiskNo] in the current folder.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_extract(const char* image, int diskNo) {
  const char* number = DiskNumberArgument(diskNo);
  const char* argv[] = {"kalmido-extract", image, number, nullptr};
  return Finish(RunTool(number != nullptr ? 3 : 2, argv));
}

// kalmido-info [--as N] --json IMAGE, or with --map instead of --json.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_info(const char* image, int diskNo, int json) {
  const char* number = DiskNumberArgument(diskNo);
  const char* argv[6] = {"kalmido-info", json != 0 ? "--json" : "--map"};
  int argc = 2;
  if (number != nullptr) {
    argv[argc++] = "--as";
    argv[argc++] = number;
  }
  argv[argc++] = image;
  argv[argc] = nullptr;
  return Finish(RunInfo(argc, argv));
}
