// The extraction tool's entry point: the command line, then the run over
// the image's disks on the tool's one reader and transfer buffer.
#pragma once

#include "console/exitstatus.h"
#include "output/outputfile.h"

// Runs the tool on its argument vector (invocation name first), writing
// its files through outputs, and returns the exit status; --help, -h or
// --version (a long one maybe shortened, as "--hel") as the only argument
// prints the usage with its explanation, or the version, instead. The
// caller syncs the folder of the renames once the run is over.
int RunTool(int argc, const char* const* argv, kalmido::OutputFiles& outputs);
