#include "console/commandline.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "console/exitstatus.h"
#include "console/messages.h"
#include "console/shownpath.h"

#ifndef KALMIDO_VERSION
#define KALMIDO_VERSION "unknown"
#endif
// The README's folder once installed, from the installation's prefix
// (or absolute), and the README of the source tree the tools were built
// from.
#ifndef KALMIDO_DOCDIR
#define KALMIDO_DOCDIR "share/doc/kalmido-extract"
#endif
#ifndef KALMIDO_SOURCE_README
#define KALMIDO_SOURCE_README "README.md"
#endif

namespace kalmido {

namespace {

// Where the running executable finds itself, and the README's name.
constexpr const char* kSelf = "/proc/self/exe";
constexpr const char* kReadmeName = "README.md";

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

// Whether c is the letter of an option; every long option has one.
bool IsOptionLetter(const char* shortOptions, int c) {
  // strchr would find the terminator for 0, and the leading ':' of shortOptions is no option.
  return c > 0 && c != ':' && std::strchr(shortOptions, c) != nullptr;
}

// The long option that "--" and the first length bytes of word name, as
// getopt_long finds it: the one spelt so, else the only one that begins
// so (several that all mean the same are one); null for none, or for
// several that differ.
const option* LongOptionNamed(const option* options, const char* word, size_t length) {
  if (length == 0) {
    return nullptr;
  }
  const option* found = nullptr;
  bool ambiguous = false;
  for (const option* o = options; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, word, length) != 0) {
      continue;
    }
    if (o->name[length] == '\0') {
      return o;
    }
    if (found == nullptr) {
      found = o;
    } else if (found->has_arg != o->has_arg || found->flag != o->flag || found->val != o->val) {
      ambiguous = true;
    }
  }
  return ambiguous ? nullptr : found;
}

}  // namespace

CommandLine::CommandLine(const ToolCommand& tool, int argc, const char* const* argv)
    : tool_(tool),
      argc_(argc),
      argv_(argv),
      name_(argc > 0 && argv[0] != nullptr ? argv[0] : tool.name) {
  SetSpeaker(name_.Text(), tool.sharedLines);
}

int CommandLine::OptionNamedBy(const char* argument) const {
  if (argument[0] != '-') {
    return 0;
  }
  if (argument[1] == '-') {
    const char* word = argument + 2;
    if (std::strchr(word, '=') != nullptr) {
      return 0;
    }
    const option* named = LongOptionNamed(tool_.longOptions, word, std::strlen(word));
    return named != nullptr ? named->val : 0;
  }
  const bool alone = argument[1] != '\0' && argument[2] == '\0';
  return alone && IsOptionLetter(tool_.shortOptions, argument[1]) ? argument[1] : 0;
}

void CommandLine::PrintUsage(std::FILE* stream) const {
  const char* lead = "Usage: ";
  for (const char* const* synopsis = tool_.synopses; *synopsis != nullptr; ++synopsis) {
    std::fprintf(stream, "%s%s%s\n", lead, name_.Text(), *synopsis);
    lead = "       ";
  }
}

int CommandLine::PrintHelp() const {
  char readme[PATH_MAX];
  FindReadme(readme);
  PrintUsage(stdout);
  std::fputs(tool_.help, stdout);
  std::printf("\nMore in %s\n", readme);
  return FinishStandardOutput() ? kExitSuccess : kExitOutputFailed;
}

int CommandLine::PrintVersion() const {
  std::printf("%s %s\n", tool_.name, KALMIDO_VERSION);
  return FinishStandardOutput() ? kExitSuccess : kExitOutputFailed;
}

bool CommandLine::AsksForHelp() const {
  for (int i = 1; i < argc_ && std::strcmp(argv_[i], "--") != 0; ++i) {
    if (OptionNamedBy(argv_[i]) == kHelpLetter) {
      return true;
    }
  }
  return false;
}

bool CommandLine::StartScan(char** copy, int capacity) {
  if (AsksForHelp()) {
    status_ = PrintHelp();
    return false;
  }
  if (argc_ >= capacity) {
    std::fprintf(stderr, "%s: too many arguments\n", name_.Text());
    status_ = kExitCannotStart;
    return false;
  }
  for (int i = 0; i < argc_; ++i) {
    // getopt_long moves the pointers, never the text they point to.
    copy[i] = const_cast<char*>(argv_[i]);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  copy[argc_] = nullptr;
  // A fresh scan: the page runs the tools many times in one process.
  optind = 0;
  opterr = 0;
  return true;
}

int CommandLine::NextOption(char* const* copy) {
  for (;;) {
    const int found = getopt_long(argc_, copy, tool_.shortOptions, tool_.longOptions, nullptr);
    if (found == kHelpLetter) {
      help_ = true;
    } else if (found == kVersionLetter) {
      version_ = true;
    } else if (found == '?' || found == ':') {
      ReportBadOption(found == ':', copy);
      return kScanRefused;
    } else {
      return found == -1 ? kScanEnded : found;
    }
  }
}

bool CommandLine::FinishScan(char* const* copy) {
  operands_ = copy + optind;
  operandCount_ = argc_ - optind;
  if (help_ || version_) {
    // Help found only by the scan: in a group of letters ("-jh").
    status_ = help_ ? PrintHelp() : PrintVersion();
    return false;
  }
  return true;
}

// A letter refused inside a group ("-xm") leaves optind on that group, so
// the argument before it counts as the long option refused only when the
// refusal names no letter or the letter of an option.
void CommandLine::ReportBadOption(bool lacksValue, char* const* copy) const {
  const char* written = optind > 0 && optind <= argc_ ? copy[optind - 1] : "";
  const bool isLong = written[0] == '-' && written[1] == '-' &&
                      (optopt == 0 || IsOptionLetter(tool_.shortOptions, optopt));
  const char letter[] = {'-', static_cast<char>(optopt), '\0'};
  const ShownPath name =
      isLong ? ShownPath(written, std::strcspn(written, "=")) : ShownPath(letter);
  if (lacksValue) {
    std::fprintf(stderr, "%s: option %s needs a value\n", name_.Text(), name.Text());
  } else if (isLong && optopt != 0) {
    std::fprintf(stderr, "%s: option %s takes no value\n", name_.Text(), name.Text());
  } else {
    std::fprintf(stderr, "%s: unknown option %s\n", name_.Text(), name.Text());
  }
}

namespace {

// The path names standard input: "-", or a name of what standard input is
// (/dev/stdin, say) where that is a pipe or other stream read only once. A
// regular file on standard input is read again from its start.
bool NamesStandardInput(const char* path, const struct stat& input, bool streamed) {
  if (std::strcmp(path, kStandardInputName) == 0) {
    return true;
  }
  struct stat named {};
  return streamed && stat(path, &named) == 0 && named.st_dev == input.st_dev &&
         named.st_ino == input.st_ino;
}

}  // namespace

bool TakesPaths(const char* programName, const char* const* paths, int count, int most,
                const char* noun) {
  if (count > most) {
    std::fprintf(stderr, "%s: at most %d %s at once\n", programName, most, noun);
    return false;
  }
  struct stat input {};
  const bool streamed = fstat(STDIN_FILENO, &input) == 0 && !S_ISREG(input.st_mode);
  int standardInputs = 0;
  for (int i = 0; i < count; ++i) {
    standardInputs += NamesStandardInput(paths[i], input, streamed) ? 1 : 0;
  }
  if (standardInputs > 1) {
    std::fprintf(stderr, "%s: standard input (-) can be read only once\n", programName);
    return false;
  }
  return true;
}

}  // namespace kalmido
