/*
 * Guards the way from raw arguments to a tool's operands. ScanOptions first has StartOptionScan
 * fill the pointer copy and reset getopt_long, then calls ReportBadOption for a refusal, which
 * reads optind and optopt as getopt_long left them and so must run before another scan. The
 * operands that remain can then go to TakesPaths.
 */
#include "console/commandline.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "console/exitstatus.h"
#include "console/messages.h"
#include "console/shownpath.h"

namespace kalmido {

bool AsksForHelp(int argc, const char* const* argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      return true;
    }
  }
  return false;
}

bool StartOptionScan(const char* programName, int argc, const char* const* argv, char** copy,
                     int capacity) {
  // The terminating null needs a slot too: with capacity 16, 15 arguments fit and 16 do not.
  if (argc >= capacity) {
    std::fprintf(stderr, "%s: too many arguments\n", programName);
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // getopt_long moves the pointers, never the text they point to.
    copy[i] = const_cast<char*>(argv[i]);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  copy[argc] = nullptr;
  // Zero, unlike 1, makes glibc and musl also drop their place inside a group of short options
  // left by an earlier scan; opterr 0 silences getopt's own messages.
  optind = 0;
  opterr = 0;
  return true;
}

namespace {

// Whether c is the letter of an option; every long option has one.
bool IsOptionLetter(const char* shortOptions, int c) {
  // strchr would find the terminator for 0, and the leading ':' of shortOptions is no option.
  return c > 0 && c != ':' && std::strchr(shortOptions, c) != nullptr;
}

}  // namespace

void ReportBadOption(const OptionScan& scan, bool lacksValue, int argc, char* const* argv) {
  const char* written = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  const bool isLong = written[0] == '-' && written[1] == '-' &&
                      (optopt == 0 || IsOptionLetter(scan.shortOptions, optopt));
  const char letter[] = {'-', static_cast<char>(optopt), '\0'};
  // For "--map=x" strcspn gives 5, so the name shown is "--map" and the value stays out.
  const ShownPath name =
      isLong ? ShownPath(written, std::strcspn(written, "=")) : ShownPath(letter);
  if (lacksValue) {
    std::fprintf(stderr, "%s: option %s needs a value\n", scan.programName, name.Text());
  } else if (isLong && optopt != 0) {
    std::fprintf(stderr, "%s: option %s takes no value\n", scan.programName, name.Text());
  } else {
    std::fprintf(stderr, "%s: unknown option %s\n", scan.programName, name.Text());
  }
}

int FinishUsage(std::FILE* stream, const char* help, int status) {
  if (stream != stdout) {
    return status;
  }
  std::fputs(help, stream);
  return FinishStandardOutput() ? status : kExitOutputFailed;
}

bool TakesPaths(const char* programName, const char* const* paths, int count, int most,
                const char* noun) {
  if (count > most) {
    std::fprintf(stderr, "%s: at most %d %s at once\n", programName, most, noun);
    return false;
  }
  int standardInputs = 0;
  for (int i = 0; i < count; ++i) {
    standardInputs += std::strcmp(paths[i], kStandardInputName) == 0 ? 1 : 0;
  }
  if (standardInputs > 1) {
    std::fprintf(stderr, "%s: standard input (-) can be read only once\n", programName);
    return false;
  }
  return true;
}

}  // namespace kalmido
