// Messages to the user: what the tools say about trouble, who says it,
// and the check that standard output took everything it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "d88/d88image.h"

namespace kalmido {

// Flushes stdout and returns stderr: progress goes to stdout, trouble to
// stderr, and flushing stdout first keeps the two in order when both go to
// one log.
std::FILE* FlushStdoutForStderr();

// Whether the lines of trouble that the tools share (a read, a write, a
// sync, standard output) begin with the tool's name: kalmido-info's and
// kalmido-merge's do, as every other line of theirs does; kalmido-extract's
// keep the words they have always had.
enum class SharedLines { kNamed, kUnnamed };

// The tool that speaks on stderr from here on: its name as shown (the
// invocation name, escaped), kept for the rest of the process.
void SetSpeaker(const char* shownName, SharedLines lines);

// What a shared line of trouble begins with: "NAME: " or nothing, and its
// length; kept in fixed storage, so a signal handler may write it.
const char* SharedLinePrefix(size_t& length);

// Flushes stdout and begins a shared line of trouble on stderr, with the
// tool's name where its lines carry it; returns stderr.
std::FILE* StartTrouble();

// Flushes stdout and begins a warning on stderr: "NAME: warning: ", in
// every tool; returns stderr.
std::FILE* StartWarning();

// The system's reason for a failed read of the image.
const char* ReadErrorReason(const d88::ReadError& error);

// The disk a read failure is reported for when it happened while the disk
// chain was found, or a pipe taken in: before any disk was visited.
constexpr int32_t kDiskChain = -1;

// "cannot read IMAGE: the disk at position P, offset X: reason" on stderr
// (or what kept the image from a pipe failed, naming its folder).
void ReportReadError(const d88::ReadError& error, const char* imagePath, int32_t disk);

// "IMAGE goes on past the 256 MiB that are kept of a pipe: ..." on stderr
// when a pipe went on past what its spool keeps.
void ReportSpoolCap(const d88::D88Image& image, const char* imagePath);

// Reports the first read of the image that failed for the selected disk
// (or, before any disk was selected, for the chain), as ReportReadError
// does; returns the status it gives the run.
int ReportReadFailure(const d88::D88Image& image, const char* imagePath, int32_t disk);

// Flushes standard output; false, with one line on stderr, when anything
// written to it was lost.
bool FinishStandardOutput();

// The line that says standard output failed, for error (an errno, or 0).
void ReportStandardOutputFailure(int error);

}  // namespace kalmido
