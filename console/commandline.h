// What the tools that take several images share on their command line:
// help asked for anywhere, the copy of the arguments that getopt_long may
// reorder, the help after the usage, and standard input read once at most.
#pragma once

#include <getopt.h>

#include <cstdio>

namespace kalmido {

// The name that stands for standard input among the images.
constexpr const char* kStandardInputName = "-";

// -h or --help anywhere before "--" wins over everything else, a wrong
// option included.
bool AsksForHelp(int argc, const char* const* argv);

// Copies the argv pointers into copy (room for capacity, the terminating
// null included), which getopt_long then orders while the caller's stays
// as it was, and starts a fresh scan (the page runs the tools many times
// in one process); false, with one line on stderr, when they do not fit.
bool StartOptionScan(const char* programName, int argc, const char* const* argv, char** copy,
                     int capacity);

// What a tool's option scan goes by: the name it speaks as and the
// options it knows, the short ones beginning with ':' so that getopt_long
// tells a missing value (':') from an unknown option ('?').
struct OptionScan {
  const char* programName;
  const char* shortOptions;
  const option* longOptions;
};

// Says on stderr which option getopt_long refused, as the user wrote it
// and escaped: "--as" or "-a" without its value (lacksValue: getopt_long
// gave ':'), "--map=x", or an option it does not know. A letter refused
// inside a group ("-xm") leaves optind on that group, so the argument
// before it counts as the long option refused only when the refusal names
// no letter or the letter of an option.
void ReportBadOption(const OptionScan& scan, bool lacksValue, int argc, char* const* argv);

// Starts the scan into copy and hands each option that getopt_long reads
// to read, which returns false to stop it; false when it stopped, with
// the refused option said on stderr where getopt_long itself refused it.
// The operands then begin at copy + optind.
template <typename Read>
bool ScanOptions(const OptionScan& scan, int argc, const char* const* argv, char** copy,
                 int capacity, Read&& read) {
  if (!StartOptionScan(scan.programName, argc, argv, copy, capacity)) {
    return false;
  }
  int found = 0;
  while ((found = getopt_long(argc, copy, scan.shortOptions, scan.longOptions, nullptr)) != -1) {
    if (!read(found)) {
      if (found == '?' || found == ':') {
        ReportBadOption(scan, found == ':', argc, copy);
      }
      return false;
    }
  }
  return true;
}

// After the usage line written to stream: the help as well when stream is
// standard output. Returns status, or kExitOutputFailed when what went to
// standard output was lost.
int FinishUsage(std::FILE* stream, const char* help, int status);

// False, with one line on stderr, when there are more than most paths
// ("at most 16 images at once", for noun "images") or more than one of
// them is standard input.
bool TakesPaths(const char* programName, const char* const* paths, int count, int most,
                const char* noun);

}  // namespace kalmido
