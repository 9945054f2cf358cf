/*
 * Maps states to words by using the enumerator as an unchecked table index, so a new state needs
 * an entry at the same position in each table of its enum.
 */
#include "report/words.h"

#include <cstring>

#include "console/commandline.h"

namespace kalmido {

namespace {

// In the order of FileState.
constexpr const char* kFileStateKeys[] = {"complete", "doubtful", "partial", "missing",
                                          "undecided"};
// In the order of VerdictState.
constexpr const char* kVerdictStateKeys[] = {"complete", "doubtful", "incomplete", "another-disk",
                                             "undecided"};
// Also in the order of VerdictState.
constexpr const char* kStateWords[] = {"complete", "doubtful", "incomplete", "another disk's files",
                                       "undecided"};

}  // namespace

const char* FileStateKey(FileState state) { return kFileStateKeys[static_cast<int>(state)]; }

const char* VerdictStateKey(VerdictState state) {
  return kVerdictStateKeys[static_cast<int>(state)];
}

const char* StateWords(VerdictState state) { return kStateWords[static_cast<int>(state)]; }

const char* PluralEnding(int64_t count) { return count == 1 ? "" : "s"; }

// Any other path comes back as the caller's own pointer, valid only as long as that string.
const char* ImageName(const char* path) {
  return std::strcmp(path, kStandardInputName) == 0 ? "standard input" : path;
}

// A later strerror call may overwrite the text, so use or copy it first.
const char* OpenFailureReason(int openError) {
  return openError != 0 ? std::strerror(openError) : "not a file that can be read";
}

}  // namespace kalmido
