// kalmido-info's entry point.
#pragma once

// Runs kalmido-info on its argument vector and returns the exit status.
int RunInfo(int argc, const char* const* argv);
