// The three tools as the web page calls them: the same entry points as the
// executables, given an argument vector built from the page's choices.
// The page writes the images into the module's in-memory file system,
// makes the output folder current, and reads standard output and standard
// error byte by byte, so the CP932 messages reach it unchanged.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>

#include "checker/infocommand.h"
#include "extract/extractcommand.h"
#include "merge/mergecommand.h"
#include "report/shellword.h"
#include "set/setgeometry.h"
#include "survey/facts.h"
#include "survey/foreign.h"

namespace {

// "0" to "3", as DiskNo and --as take them; null for automatic.
const char* DiskNumberArgument(int diskNo) {
  static const char* const kNumbers[kalmido::kSetDiskCount] = {"0", "1", "2", "3"};
  return diskNo >= 0 && diskNo < kalmido::kSetDiskCount ? kNumbers[diskNo] : nullptr;
}

// Standard output takes the report a little at a time and each piece
// crosses into the page, while the JSON of a large load runs to megabytes:
// it is buffered whole pieces of 1 MiB, set before anything is written.
// The tools flush it before each message on standard error, so the page
// still meets their lines in order.
char g_stdoutBuffer[1 << 20];
const bool g_stdoutBuffered =
    std::setvbuf(stdout, g_stdoutBuffer, _IOFBF, sizeof g_stdoutBuffer) == 0;

// The output files of every run the page makes, of either tool, kept from
// one run to the next as a process keeps them from one tool's run to its
// end.
kalmido::OutputFiles g_outputs;

int Finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// One path past the most kalmido-info judges (and kalmido-merge merges),
// so that a tool refuses too many images in its own words rather than this
// entry dropping some unsaid.
constexpr int kMaxPaths = kalmido::kMaxImages + 1;
// "kalmido-info --json --as N --" or "kalmido-merge -o OUT --json --", the
// paths and the closing null.
constexpr int kToolArguments = 5 + kMaxPaths + 1;
constexpr char kPathSeparator = '\n';

// Puts the paths of a list, each ended by a newline (the page's paths hold
// none), into argv from argc on, and closes it with a null; returns the
// new count. The list is cut into paths where it lies: the page passes a
// copy of its own.
int AddPaths(char* paths, const char** argv, int argc) {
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
  return argc;
}

}  // namespace

// kalmido-extract IMAGE [DiskNo] in the current folder.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_extract(const char* image, int diskNo) {
  const char* number = DiskNumberArgument(diskNo);
  const char* argv[] = {"kalmido-extract", image, number, nullptr};
  return Finish(RunTool(number != nullptr ? 3 : 2, argv, g_outputs));
}

// kalmido-info --json [--as N] -- IMAGE..., the images given as one list
// of paths; after "--" a path that begins with "-" is no option.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_info(char* paths, int diskNo) {
  const char* number = DiskNumberArgument(diskNo);
  const char* argv[kToolArguments] = {"kalmido-info", "--json"};
  int argc = 2;
  if (number != nullptr) {
    argv[argc++] = "--as";
    argv[argc++] = number;
  }
  argv[argc++] = "--";
  argc = AddPaths(paths, argv, argc);
  return Finish(RunInfo(argc, argv));
}

// kalmido-merge -o OUTPUT --json -- DUMP..., the dumps given as one list
// of paths as to kalmido_info.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_merge(char* paths, const char* output) {
  const char* argv[kToolArguments] = {"kalmido-merge", "-o", output, "--json", "--"};
  constexpr int kWordsBeforeDumps = 5;
  const int argc = AddPaths(paths, argv, kWordsBeforeDumps);
  return Finish(RunMerge(argc, argv, g_outputs));
}

// The most images one run of kalmido-info judges, so that the page holds
// no second copy of the limit.
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_max_images() { return kalmido::kMaxImages; }

// The endings of the names that kalmido-info takes as a D88 image's, the
// i-th from 0 and null past the last, and whether a name has one: the page
// reads a zip's entries by the checker's own rule, and names the endings,
// before any tool has run.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kalmido_image_extension(int i) {
  return kalmido::ImageExtension(i);
}
extern "C" EMSCRIPTEN_KEEPALIVE int kalmido_named_as_image(const char* name) {
  return kalmido::NamedAsImage(name, std::strlen(name)) ? 1 : 0;
}

// A name as one word of a shell command, quoted as the tools quote the
// paths of the commands they advise; null where it is too long to quote
// whole. The page's commands for an image it cannot take are the tools'
// words too.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kalmido_shell_word(const char* word) {
  static char quoted[kalmido::kQuotedPathSize];
  return kalmido::QuoteForShell(word, quoted, sizeof quoted) ? quoted : nullptr;
}
