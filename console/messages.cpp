#include "console/messages.h"

#include <cerrno>
#include <cstring>

#include "console/exitstatus.h"
#include "console/shownpath.h"

namespace kalmido {

namespace {

// The cap as a person reads it, in the tools' messages.
static_assert(d88::FileWindow::kSpoolCap == int64_t{256} * 1024 * 1024, "the messages say 256 MiB");
constexpr const char* kPastSpoolCapReason = "past the 256 MiB that are kept of a pipe";

// The speaking tool's name, and the prefix of its shared lines: "NAME: "
// or empty. Room for a shown name and the colon after it.
char g_speakerName[ShownPath::kSize];
char g_sharedPrefix[ShownPath::kSize + 2];
size_t g_sharedPrefixLength = 0;

}  // namespace

std::FILE* FlushStdoutForStderr() {
  std::fflush(stdout);
  return stderr;
}

void SetSpeaker(const char* shownName, SharedLines lines) {
  std::snprintf(g_speakerName, sizeof g_speakerName, "%s", shownName);
  g_sharedPrefix[0] = '\0';
  g_sharedPrefixLength = 0;
  if (lines == SharedLines::kNamed) {
    // A shown name fits the room with its colon: nothing is cut.
    const int length = std::snprintf(g_sharedPrefix, sizeof g_sharedPrefix, "%s: ", g_speakerName);
    g_sharedPrefixLength = length > 0 ? static_cast<size_t>(length) : 0;
  }
}

const char* SharedLinePrefix(size_t& length) {
  length = g_sharedPrefixLength;
  return g_sharedPrefix;
}

std::FILE* StartTrouble() {
  std::FILE* stream = FlushStdoutForStderr();
  std::fputs(g_sharedPrefix, stream);
  return stream;
}

std::FILE* StartWarning() {
  std::FILE* stream = FlushStdoutForStderr();
  if (g_speakerName[0] != '\0') {
    std::fprintf(stream, "%s: ", g_speakerName);
  }
  std::fputs("warning: ", stream);
  return stream;
}

const char* ReadErrorReason(const d88::ReadError& error) {
  // These two numbers are the reader's own markers, so they are sorted out before strerror, which
  // takes errno values.
  if (error.number == d88::ReadError::kEndedEarly) {
    return "the file ended before its size";
  }
  if (error.number == d88::ReadError::kPastSpoolCap) {
    return kPastSpoolCapReason;
  }
  return std::strerror(error.number);
}

namespace {

// What a spool holds, as its failure names it: a pipe given as /dev/stdin
// is standard input; any other path is named as given.
const char* SpooledSource(const char* imagePath) {
  return std::strcmp(imagePath, "/dev/stdin") == 0 ? "standard input" : imagePath;
}

}  // namespace

void ReportReadError(const d88::ReadError& error, const char* imagePath, int32_t disk) {
  const ShownPath shown(imagePath);
  if (error.spoolFolder != nullptr) {
    // The image was never read there: the temporary file that keeps it failed.
    std::fprintf(StartTrouble(), "cannot keep %s in a temporary file in %s: ",
                 ShownPath(SpooledSource(imagePath)).Text(), ShownPath(error.spoolFolder).Text());
    if (disk != kDiskChain) {
      std::fprintf(stderr, "the disk at position %d, offset %d: ", disk, error.offset);
    }
    std::fprintf(stderr, "%s\n", ReadErrorReason(error));
  } else if (disk == kDiskChain) {
    std::fprintf(StartTrouble(), "cannot read %s at offset %d: %s\n", shown.Text(), error.offset,
                 ReadErrorReason(error));
  } else {
    std::fprintf(StartTrouble(), "cannot read %s: the disk at position %d, offset %d: %s\n",
                 shown.Text(), disk, error.offset, ReadErrorReason(error));
  }
}

void ReportSpoolCap(const d88::D88Image& image, const char* imagePath) {
  if (image.ReachedSpoolCap()) {
    std::fprintf(StartTrouble(), "%s goes on %s: the rest is not read\n",
                 ShownPath(SpooledSource(imagePath)).Text(), kPastSpoolCapReason);
  }
}

int ReportReadFailure(const d88::D88Image& image, const char* imagePath, int32_t disk) {
  if (!image.HasReadError()) {
    return kExitSuccess;
  }
  ReportReadError(image.GetReadError(), imagePath, disk);
  return kExitReadFailed;
}

bool FinishStandardOutput() {
  // An earlier write may have failed although this flush succeeds, which ferror still shows. errno
  // is cleared first and saved at once, so that a stale number from some other call is not given
  // as the reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flushError = errno;
  if (flushed && std::ferror(stdout) == 0) {
    return true;
  }
  ReportStandardOutputFailure(flushError);
  return false;
}

void ReportStandardOutputFailure(int error) {
  // Standard output is not flushed again: it failed.
  std::fputs(g_sharedPrefix, stderr);
  if (error != 0) {
    std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(error));
  } else {
    std::fputs("cannot write standard output\n", stderr);
  }
}

}  // namespace kalmido
