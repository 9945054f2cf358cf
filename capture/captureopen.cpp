#include "capture/captureopen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/diskdecode.h"
#include "d88/unnamedfile.h"

namespace capture {

namespace {

bool StartsAsCapture(int fd) {
  struct stat status = {};
  uint8_t head[kSniffSize] = {};
  const ssize_t count =
      fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? pread(fd, head, sizeof head, 0) : -1;
  return count > 0 && Sniff(head, static_cast<int32_t>(count)) != Kind::kNone;
}

// Where the input (path null: standard input) stands: a regular file,
// looked at here with pread; a pipe, a FIFO or a device, whose start only
// the reader can take in; or what stat cannot say, or a folder, opened as
// it is so that the open says why.
enum class Standing { kFile, kStream, kUnknown };

Standing StandingOf(const char* path) {
  struct stat status = {};
  const int result = path == nullptr ? fstat(STDIN_FILENO, &status) : stat(path, &status);
  if (result != 0 || S_ISDIR(status.st_mode)) {
    return Standing::kUnknown;
  }
  return S_ISREG(status.st_mode) ? Standing::kFile : Standing::kStream;
}

// Of an input that stood as a regular file. A FIFO is never opened here:
// a reader that came and went would take its writer's bytes or break its
// pipe, so one swapped in since is not read.
bool IsCaptureFile(const char* path) {
  if (path == nullptr) {
    return StartsAsCapture(STDIN_FILENO);
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const bool capture = fd >= 0 && StartsAsCapture(fd);
  if (fd >= 0) {
    close(fd);
  }
  return capture;
}

// The capture's own file, read from its start: the file at path, or a
// second handle on standard input, which is then a file.
std::FILE* OpenSource(const char* path, Reason& reason) {
  if (path != nullptr) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
      SetReason(reason, "it cannot be opened again: %s", std::strerror(errno));
    }
    return file;
  }
  const int fd = dup(STDIN_FILENO);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (file == nullptr && fd >= 0) {
    close(fd);
  }
  if (file == nullptr) {
    SetReason(reason, "it cannot be read again: %s", std::strerror(errno));
  }
  return file;
}

// The decoded image's file, with no name, as a stream.
std::FILE* UnnamedTemporaryFile() {
  const int fd = d88::OpenUnnamedFile();
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "w+b");
  if (file == nullptr && fd >= 0) {
    close(fd);
  }
  return file;
}

// Room for one piece of a streamed capture on its way to its own file.
constexpr int32_t kCopyPiece = 64 * 1024;
constexpr int64_t kMiB = int64_t{1024} * 1024;
uint8_t g_copyPiece[kCopyPiece];

// Copies every byte the reader holds of its image, taking a pipe in to its
// end, into file; false, with the reason, where a read fails or the pipe
// goes on past what the reader keeps of it.
bool CopyImageBytes(d88::D88Image& image, std::FILE* file, Reason& reason) {
  int32_t offset = 0;
  for (;;) {
    const int32_t got = image.ReadBytes(offset, g_copyPiece, kCopyPiece);
    if (got > 0 &&
        std::fwrite(g_copyPiece, 1, static_cast<size_t>(got), file) != static_cast<size_t>(got)) {
      SetReason(reason, "its copy cannot be written: %s", std::strerror(errno));
      return false;
    }
    if (got < kCopyPiece) {
      break;
    }
    offset += got;
  }
  if (image.ReachedSpoolCap()) {
    SetReason(reason, "it goes on past the %d MiB kept of a pipe: name the file itself",
              static_cast<int>(d88::FileWindow::kSpoolCap / kMiB));
    return false;
  }
  if (image.HasReadError()) {
    SetReason(reason, "a read of it failed: %s", std::strerror(image.GetReadError().number));
    return false;
  }
  return std::fflush(file) == 0;
}

// Decodes the capture in source into an unnamed file and opens that in
// image; source stays the caller's.
Opened DecodeInto(d88::D88Image& image, std::FILE* source, Reason& reason,
                  CaptureSummary* summary) {
  std::FILE* decoded = UnnamedTemporaryFile();
  if (decoded == nullptr) {
    SetReason(reason, "no temporary file can be made for its image: %s", std::strerror(errno));
    return Opened::kFailed;
  }
  if (!DecodeToD88(source, decoded, reason, summary)) {
    std::fclose(decoded);
    return Opened::kFailed;
  }
  std::rewind(decoded);
  // The reader owns the decoded file from here, and closes it with the
  // image: a run that decodes many captures keeps none of them open.
  return image.AdoptStream(decoded) ? Opened::kDecoded : Opened::kFailed;
}

}  // namespace

Opened OpenCapture(d88::D88Image& image, const char* path, Reason& reason,
                   CaptureSummary* summary) {
  if (summary != nullptr) {
    summary->Reset();
  }
  const Standing standing = StandingOf(path);
  if (standing == Standing::kStream) {
    return Opened::kStream;
  }
  if (standing != Standing::kFile || !IsCaptureFile(path)) {
    return Opened::kNotCapture;
  }
  std::FILE* source = OpenSource(path, reason);
  if (source == nullptr) {
    return Opened::kFailed;
  }
  const Opened opened = DecodeInto(image, source, reason, summary);
  std::fclose(source);
  return opened;
}

Opened DecodeStreamedCapture(d88::D88Image& image, Reason& reason, CaptureSummary* summary) {
  if (summary != nullptr) {
    summary->Reset();
  }
  uint8_t head[kSniffSize] = {};
  if (Sniff(head, image.ReadBytes(0, head, kSniffSize)) == Kind::kNone) {
    return Opened::kNotCapture;
  }
  std::FILE* source = UnnamedTemporaryFile();
  if (source == nullptr) {
    SetReason(reason, "no temporary file can be made for it: %s", std::strerror(errno));
    return Opened::kFailed;
  }
  Opened opened = Opened::kFailed;
  if (CopyImageBytes(image, source, reason)) {
    std::rewind(source);
    opened = DecodeInto(image, source, reason, summary);
  }
  std::fclose(source);
  return opened;
}

}  // namespace capture
