#include "console/commandline.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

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
  if (argc >= capacity) {
    std::fprintf(stderr, "%s: too many arguments\n", programName);
    return false;
  }
  for (int i = 0; i < argc; ++i) {
    // getopt_long moves the pointers, never the text they point to.
    copy[i] = const_cast<char*>(argv[i]);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
  copy[argc] = nullptr;
  optind = 0;
  opterr = 0;
  return true;
}

bool ReadsStandardInputOnce(const char* programName, const char* const* paths, int count) {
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
