// The two tools as the web page calls them: the same entry points as the
// executables, given an argument vector built from the page's choices.
// The page writes the images into the module's in-memory file system,
// makes the output folder current, and reads standard output and standard
// error byte by byte, so the CP932 messages reach it unchanged.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "checker/facts.h"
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

// One path past the most kalmido-info judges, so that it refuses too many
// images in its own words rather than this entry dropping some unsaid.
constexpr int kMaxPaths = kalmido::kMaxImages + 1;
// "kalmido-info --json --as N --", the paths and the closing null.
constexpr int kInfoArguments = 5 + kMaxPaths + 1;
constexpr char kPathSeparator = '\n';

}  // namespace

// kalmido-extract IMAGE [DiskNo] in the current folder.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_extract(const char* image, int diskNo) {
  const char* number = DiskNumberArgument(diskNo);
  const char* argv[] = {"kalmido-extract", image, number, nullptr};
  return Finish(RunTool(number != nullptr ? 3 : 2, argv));
}

// kalmido-info --json [--as N] -- IMAGE..., the images given as one list
// of paths, each ended by a newline (the page's paths hold none); after
// "--" a path that begins with "-" is no option. The list is cut into
// paths where it lies: the page passes a copy of its own.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_info(char* paths, int diskNo) {
  const char* number = DiskNumberArgument(diskNo);
  const char* argv[kInfoArguments] = {"kalmido-info", "--json"};
  int argc = 2;
  if (number != nullptr) {
    argv[argc++] = "--as";
    argv[argc++] = number;
  }
  argv[argc++] = "--";
  const int firstPath = argc;
  char* path = paths;
  for (char* at = paths; *at != '\0' && argc - firstPath < kMaxPaths; ++at) {
    if (*at == kPathSeparator) {
      *at = '\0';
      argv[argc++] = path;
      path = at + 1;
    }
  }
  argv[argc] = nullptr;
  return Finish(RunInfo(argc, argv));
}

// The most images one run of kalmido-info judges, so that the page holds
// no second copy of the limit.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_max_images() { return kalmido::kMaxImages; }
