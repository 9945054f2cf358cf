// The extraction tool's entry point: the command line and the disk loop.
#pragma once

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitCannotStart = 1;   // a bad command line, or the image cannot be opened
constexpr int kExitOutputFailed = 2;  // an output file could not be written

// Runs the tool on its argument vector (invocation name first) and returns
// the exit status.
int RunTool(int argc, const char* const* argv);
