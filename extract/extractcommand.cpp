#include "extract/extractcommand.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/disknumber.h"
#include "console/exitstatus.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/shownpath.h"
#include "extract/extractimage.h"
#include "extract/outputfile.h"
#include "set/setgeometry.h"

#ifndef KALMIDO_VERSION
#define KALMIDO_VERSION "unknown"
#endif
// The README's folder once installed, from the installation's prefix
// (or absolute), and the README of the source tree the tool was built from.
#ifndef KALMIDO_DOCDIR
#define KALMIDO_DOCDIR "share/doc/kalmido-extract"
#endif
#ifndef KALMIDO_SOURCE_README
#define KALMIDO_SOURCE_README "README.md"
#endif

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitOutputFailed;
using kalmido::kExitSuccess;

constexpr int kMinArguments = 2;  // invocation name and d88file
constexpr int kMaxArguments = 3;  // and DiskNo

constexpr const char* kDefaultProgramName = "kalmido-extract";

// "ファイルをオープンできません.\n" in CP932.
constexpr const char* kOpenError =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

constexpr const char* kUsage = "Usage: %s [d88file] (DiskNo.)\n";

// After the usage line, on --help.
constexpr const char* kHelpText =
    "\n"
    "Cuts the files of the four-disk KALMIDO II set out of the D88 disk image\n"
    "d88file into the current directory. Each disk of the image, in order, is\n"
    "recognised by its boot sector as disk 0, 1, 2 or 3 of the set, and that\n"
    "disk's files are written; a disk that is none of them is passed over.\n"
    "DiskNo (0 to 3; only its first character counts) takes every disk of the\n"
    "image as disk DiskNo of the set, whatever its boot sector holds.\n"
    "\n"
    "  -h, --help  print this help, when it is the only argument\n"
    "  --version   print the version, when it is the only argument\n"
    "\n"
    "Exit status: 0 every disk was visited; 1 a bad command line, or the image\n"
    "cannot be opened; 2 an output file or standard output could not be\n"
    "written; 3 a read of the image failed. Whether the image yields the whole\n"
    "set is kalmido-info's to say.\n"
    "\n"
    "More in %s\n";

// Where the running executable finds itself, and the README's name.
constexpr const char* kSelf = "/proc/self/exe";
constexpr const char* kReadmeName = "README.md";

// What a command line of one argument may ask for instead of a run.
enum class Request { kRun, kHelp, kVersion };

// --help, -h and --version count only as the sole argument: every other
// command line keeps its meaning, an image named so included.
Request RequestOf(int argc, const char* const* argv) {
  if (argc != kMinArguments) {
    return Request::kRun;
  }
  const char* argument = argv[1];
  if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
    return Request::kHelp;
  }
  if (std::strcmp(argument, "--version") == 0) {
    return Request::kVersion;
  }
  return Request::kRun;
}

// Cuts the last component off a path: "/usr/bin" of "/usr/bin/x".
void CutLastComponent(char* path) {
  char* slash = std::strrchr(path, '/');
  if (slash != nullptr) {
    *slash = '\0';
  } else {
    path[0] = '\0';
  }
}

// The README as this executable finds it: the one installed with it (the
// doc folder under the parent of the executable's folder) where it is
// there, else the one of the source tree it was built from.
void FindReadme(char (&readme)[PATH_MAX]) {
  char self[PATH_MAX];
  const ssize_t length = readlink(kSelf, self, sizeof self - 1);
  if (length > 0) {
    self[length] = '\0';
    CutLastComponent(self);  // the executable's folder
    CutLastComponent(self);  // the installation's prefix
    const char* docDir = KALMIDO_DOCDIR;
    const int wrote =
        docDir[0] == '/'
            ? std::snprintf(readme, sizeof readme, "%s/%s", docDir, kReadmeName)
            : std::snprintf(readme, sizeof readme, "%s/%s/%s", self, docDir, kReadmeName);
    if (wrote > 0 && static_cast<size_t>(wrote) < sizeof readme && access(readme, R_OK) == 0) {
      return;
    }
  }
  std::snprintf(readme, sizeof readme, "%s", KALMIDO_SOURCE_README);
}

int PrintUsage(const char* programName) {
  std::fprintf(stderr, kUsage, programName);
  return kExitCannotStart;
}

// What was asked for, on stdout; a write that fails is reported and makes
// the run a failure.
int PrintRequested(Request request, const char* programName) {
  if (request == Request::kHelp) {
    char readme[PATH_MAX];
    FindReadme(readme);
    std::printf(kUsage, programName);
    std::printf(kHelpText, readme);
  } else {
    std::printf("kalmido-extract %s\n", KALMIDO_VERSION);
  }
  return kalmido::FinishStandardOutput() ? kExitSuccess : kExitOutputFailed;
}

}  // namespace

int RunTool(int argc, const char* const* argv) {
  const kalmido::ShownPath shownName(argc > 0 && argv[0] != nullptr ? argv[0]
                                                                    : kDefaultProgramName);
  const char* programName = shownName.Text();
  const Request request = RequestOf(argc, argv);
  if (request != Request::kRun) {
    return PrintRequested(request, programName);
  }
  if (argc < kMinArguments || argc > kMaxArguments) {
    return PrintUsage(programName);
  }
  int32_t diskNo = kalmido::kAutomatic;
  if (argc == kMaxArguments) {
    if (!kalmido::ParseDiskNo(argv[2], diskNo)) {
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
