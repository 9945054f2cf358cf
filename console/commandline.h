// What the tools that take several images share on their command line:
// help asked for anywhere, the copy of the arguments that getopt_long may
// reorder, and standard input read once at most.
#pragma once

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

// False, with one line on stderr, when more than one of the paths is
// standard input.
bool ReadsStandardInputOnce(const char* programName, const char* const* paths, int count);

}  // namespace kalmido
