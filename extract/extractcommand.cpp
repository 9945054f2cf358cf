#include "extract/extractcommand.h"

#include <cstdint>
#include <cstdio>

#include "capture/captureopen.h"
#include "console/commandline.h"
#include "console/disknumber.h"
#include "console/exitstatus.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/shownpath.h"
#include "extract/extractimage.h"
#include "output/outputfile.h"
#include "set/setgeometry.h"

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitOutputFailed;

constexpr int kMinArguments = 2;  // invocation name and d88file
constexpr int kMaxArguments = 3;  // and DiskNo

// "ファイルをオープンできません.\n" in CP932.
constexpr const char* kOpenError =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1.\n";

constexpr const char* kSynopses[] = {" [d88file] (DiskNo.)", nullptr};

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
    "set is kalmido-info's to say.\n";

// The options it knows, read only as the sole argument; no -V.
constexpr option kLongOptions[] = {kalmido::kVersionOption, kalmido::kHelpOption,
                                   kalmido::kEndOfOptions};

// Its lines of trouble keep the words they have always had.
constexpr kalmido::ToolCommand kExtractCommand = {
    "kalmido-extract", kSynopses, kHelpText, ":h", kLongOptions, kalmido::SharedLines::kUnnamed,
};

}  // namespace

int RunTool(int argc, const char* const* argv, kalmido::OutputFiles& outputs) {
  const kalmido::CommandLine line(kExtractCommand, argc, argv);
  // --help, -h and --version (or a long one shortened, "--hel") count
  // only as the sole argument: every other command line keeps its
  // meaning, an image named so included.
  const int asked = argc == kMinArguments ? line.OptionNamedBy(argv[1]) : 0;
  if (asked == kalmido::kHelpLetter) {
    return line.PrintHelp();
  }
  if (asked == kalmido::kVersionLetter) {
    return line.PrintVersion();
  }
  int32_t diskNo = kalmido::kAutomatic;
  const bool runs = argc >= kMinArguments && argc <= kMaxArguments &&
                    (argc < kMaxArguments || kalmido::ParseDiskNo(argv[2], diskNo));
  if (!runs) {
    line.PrintUsage(stderr);
    return kExitCannotStart;
  }
  const char* imagePath = argv[1];
  capture::Reason reason;
  capture::Opened captured = capture::OpenCapture(g_image, imagePath, reason, nullptr);
  if (captured == capture::Opened::kNotCapture || captured == capture::Opened::kStream) {
    if (!g_image.Open(imagePath)) {
      std::fputs(kOpenError, stderr);
      return kExitCannotStart;
    }
  }
  // A capture through a pipe or a FIFO is known once its start is in.
  if (captured == capture::Opened::kStream) {
    captured = capture::DecodeStreamedCapture(g_image, reason, nullptr);
  }
  if (captured == capture::Opened::kFailed) {
    std::fprintf(stderr, "%s: %s: the capture does not decode: %s\n", kExtractCommand.name,
                 kalmido::ShownPath(imagePath).Text(), reason.text);
    std::fputs(kOpenError, stderr);
    return kExitCannotStart;
  }
  if (captured == capture::Opened::kDecoded) {
    outputs.ProtectDecodedFrom(imagePath);
  }
  kalmido::CatchInterruptions();
  int status = kalmido::ExtractImage(g_image, g_buffer, outputs, imagePath, diskNo);
  if (!kalmido::FinishStandardOutput()) {
    status = kalmido::WorseStatus(status, kExitOutputFailed);
  }
  return status;
}
