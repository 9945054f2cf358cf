// kalmido-merge's entry point: several dumps of the set in, one merged
// image out, and the report of how each sector was decided.
#pragma once

#include "output/outputfile.h"

// Runs the tool for the argument vector, writing the merged image through
// outputs; returns the exit status.
int RunMerge(int argc, const char* const* argv, kalmido::OutputFiles& outputs);
