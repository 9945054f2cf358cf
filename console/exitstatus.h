// The exit statuses of both tools, which mean the same in each.
#pragma once

namespace kalmido {

constexpr int kExitSuccess = 0;
constexpr int kExitCannotStart = 1;    // a bad command line, or the image cannot be opened
constexpr int kExitOutputFailed = 2;   // an output file or standard output could not be written
constexpr int kExitReadFailed = 3;     // the image could not be read: a read failed, not its end
constexpr int kExitSetIncomplete = 4;  // kalmido-info: the image does not yield the whole set

// The status a run ends with when both apply: a failed read outweighs a
// failed output, which outweighs an incomplete set, which outweighs
// success.
int WorseStatus(int status, int other);

}  // namespace kalmido
