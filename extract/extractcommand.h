// The extraction tool's entry point: the command line, then the run over
// the image's disks on the tool's one reader and transfer buffer.
#pragma once

#include "console/exitstatus.h"

// Runs the tool on its argument vector (invocation name first) and returns
// the exit status.
int RunTool(int argc, const char* const* argv);
