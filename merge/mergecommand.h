// kalmido-merge's entry point: several dumps of the set in, one merged
// image out, and the report of how each sector was decided.
#pragma once

// Runs the tool for the argument vector; returns the exit status.
int RunMerge(int argc, const char* const* argv);
