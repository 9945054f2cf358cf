// kalmido-info: what an image holds, and why each disk is or is not
// recognised and each file complete, partial or missing. It reads through
// the same reader, recognition and catalogues as the extraction, and
// writes nothing to disk.
#pragma once

// Runs kalmido-info on its argument vector and returns the exit status.
int RunInfo(int argc, const char* const* argv);
