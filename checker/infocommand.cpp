// kalmido-info: what an image holds, and why each disk is or is not
// recognised and each file complete, partial or missing; and whether the
// image yields the whole set. It reads through the same reader,
// recognition and catalogues as the extraction, and writes nothing to disk.
#include "checker/infocommand.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "checker/facts.h"
#include "checker/jsonreport.h"
#include "checker/textreport.h"
#include "checker/verdict.h"
#include "console/exitstatus.h"
#include "console/globals.h"
#include "console/messages.h"
#include "console/reportwriter.h"

#ifndef KALMIDO_VERSION
#define KALMIDO_VERSION "unknown"
#endif

namespace {

using kalmido::kExitCannotStart;
using kalmido::kExitSuccess;

constexpr const char* kDefaultProgramName = "kalmido-info";

constexpr const char* kUsage =
    "Usage: %s [--as N] [--map | --json] IMAGE\n"
    "       %s IMAGE DISK\n";

constexpr const char* kHelp =
    "Shows what a D88 image holds and whether it yields the whole KALMIDO II\n"
    "set. With IMAGE alone: every disk of the image, how its boot sector makes\n"
    "it a disk of the set or not, whether each of its files is complete,\n"
    "partial or missing, warnings of damage, and a last line with the verdict.\n"
    "With DISK, a disk's position in the image from 0: its present tracks and\n"
    "the sector identifiers C/H/R/N of each in stored order.\n"
    "\n"
    "  --as N     take every disk as disk N (0 to 3) of the set, as\n"
    "             kalmido-extract IMAGE N does\n"
    "  --map      draw each recognised disk's catalogued sectors as a grid\n"
    "  --json     write the report as one JSON document\n"
    "  --version  print the version\n"
    "  -h, --help print this help\n"
    "\n"
    "Exit status: 0 the image yields the whole set (with --as N, all of disk\n"
    "N's files); 1 a bad command line, or the image cannot be opened; 2\n"
    "standard output could not be written; 3 a read of the image failed; 4\n"
    "the set (or disk N's files) is incomplete.\n";

// Large enough for the longest track listing: kept out of the stack.
kalmido::TrackScratch g_trackScratch;
// Every disk's facts, gathered before the report so that each copy of a
// file can say whether a later disk's cut writes over it.
kalmido::ImageFacts g_facts;

struct Options {
  const char* imagePath = nullptr;
  const char* diskPosition = nullptr;  // DISK: list that disk's tracks
  int32_t diskNo = kalmido::kAutomatic;
  bool map = false;
  bool json = false;
  bool version = false;
};

int PrintUsage(const char* programName, std::FILE* stream, int status) {
  std::fprintf(stream, kUsage, programName, programName);
  if (stream == stdout) {
    std::fputs(kHelp, stream);
  }
  return status;
}

// Decimal digits only: the value, or -1 when the text is none or is not
// below limit.
int32_t ParseBelow(const char* text, int32_t limit) {
  if (*text == '\0') {
    return -1;
  }
  int32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || value >= limit) {
      return -1;
    }
    value = value * 10 + (*p - '0');
  }
  return value < limit ? value : -1;
}

bool IsDecimal(const char* text) {
  return *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
}

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// Reads one option at argv[i], moving i past its value; false, with the
// reason on stderr, for an option that is wrong.
bool ParseOption(const char* programName, int argc, const char* const* argv, int& i,
                 Options& options) {
  const char* option = argv[i];
  if (std::strcmp(option, "--map") == 0) {
    options.map = true;
  } else if (std::strcmp(option, "--json") == 0) {
    options.json = true;
  } else if (std::strcmp(option, "--version") == 0) {
    options.version = true;
  } else if (std::strcmp(option, "--as") == 0) {
    const char* value = i + 1 < argc ? argv[++i] : "";
    options.diskNo = ParseBelow(value, kalmido::kSetDiskCount);
    if (options.diskNo < 0) {
      std::fprintf(stderr, "%s: --as takes a disk of the set, 0 to 3, not \"%s\"\n", programName,
                   value);
      return false;
    }
  } else {
    std::fprintf(stderr, "%s: unknown option %s\n", programName, option);
    return false;
  }
  return true;
}

bool ParseArguments(const char* programName, int argc, const char* const* argv, Options& options) {
  bool optionsEnded = false;
  int positionals = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
      if (!ParseOption(programName, argc, argv, i, options)) {
        return false;
      }
    } else if (positionals++ == 0) {
      options.imagePath = argument;
    } else {
      options.diskPosition = argument;
    }
  }
  if (options.version) {
    return true;
  }
  if (positionals < 1 || positionals > 2) {
    PrintUsage(programName, stderr, kExitCannotStart);
    return false;
  }
  if (options.map && options.json) {
    std::fprintf(stderr, "%s: --map and --json cannot be combined\n", programName);
    return false;
  }
  if (options.diskPosition != nullptr &&
      (options.map || options.json || options.diskNo != kalmido::kAutomatic)) {
    std::fprintf(stderr, "%s: --as, --map and --json speak of the whole image, not of DISK\n",
                 programName);
    return false;
  }
  return true;
}

// -h or --help anywhere before "--" wins over everything else.
bool AsksForHelp(int argc, const char* const* argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (IsHelp(argv[i])) {
      return true;
    }
  }
  return false;
}

// The read failures of the gathering, on stderr; returns the status they
// give the run.
int ReportReadErrors(const char* imagePath) {
  int status = kExitSuccess;
  if (g_facts.chainReadFailed) {
    kalmido::ReportReadError(g_facts.chainReadError, imagePath, kalmido::kDiskChain);
    status = kalmido::kExitReadFailed;
  }
  for (int32_t index = 0; index < g_facts.diskCount; ++index) {
    const kalmido::DiskFacts& disk = g_facts.disks[index];
    if (disk.readFailed) {
      kalmido::ReportReadError(disk.readError, imagePath, index);
      status = kalmido::kExitReadFailed;
    }
  }
  return status;
}

// The report on the whole image, as text or JSON; returns the run's status.
int ReportImage(kalmido::ReportWriter& out, const Options& options) {
  kalmido::GatherImage(g_image, g_buffer, options.diskNo, g_facts);
  const kalmido::SetVerdict verdict = kalmido::JudgeSet(g_facts);
  if (options.json) {
    kalmido::WriteJsonReport(out, options.imagePath, g_facts, verdict);
  } else {
    kalmido::WriteImageReport(out, options.imagePath, g_facts, verdict, options.map);
  }
  int status = ReportReadErrors(options.imagePath);
  if (!verdict.Complete()) {
    status = kalmido::WorseStatus(status, kalmido::kExitSetIncomplete);
  }
  return status;
}

// The track listing of the disk at options.diskPosition; returns the run's
// status.
int ListTracks(kalmido::ReportWriter& out, const Options& options, const char* programName) {
  if (!IsDecimal(options.diskPosition)) {
    std::fprintf(stderr, "%s: not a disk position: %s\n", programName, options.diskPosition);
    return kExitCannotStart;
  }
  const int32_t count = g_image.GetDiskCount();
  const int32_t index = ParseBelow(options.diskPosition, count);
  if (index < 0) {
    std::fprintf(stderr, "%s: no disk %s in %s, which holds %d\n", programName,
                 options.diskPosition, options.imagePath, count);
    return kExitCannotStart;
  }
  int status = kalmido::ReportReadFailure(g_image, options.imagePath, kalmido::kDiskChain);
  kalmido::WriteTrackListing(out, g_image, g_buffer, g_trackScratch, index);
  return kalmido::WorseStatus(status,
                              kalmido::ReportReadFailure(g_image, options.imagePath, index));
}

}  // namespace

int RunInfo(int argc, const char* const* argv) {
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : kDefaultProgramName;
  if (AsksForHelp(argc, argv)) {
    return PrintUsage(programName, stdout, kExitSuccess);
  }
  Options options;
  if (!ParseArguments(programName, argc, argv, options)) {
    return kExitCannotStart;
  }
  if (options.version) {
    std::printf("kalmido-info %s\n", KALMIDO_VERSION);
    return kalmido::FinishStandardOutput() ? kExitSuccess : kalmido::kExitOutputFailed;
  }
  if (!g_image.Open(options.imagePath)) {
    std::fprintf(stderr, "%s: cannot open %s\n", programName, options.imagePath);
    return kExitCannotStart;
  }
  kalmido::ReportWriter out(stdout);
  int status = options.diskPosition != nullptr ? ListTracks(out, options, programName)
                                               : ReportImage(out, options);
  if (status == kExitCannotStart) {
    return status;
  }
  if (!out.Finish()) {
    status = kalmido::WorseStatus(status, kalmido::kExitOutputFailed);
  }
  return status;
}
