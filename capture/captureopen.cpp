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

bool IsCaptureFile(const char* path) {
  if (path == nullptr) {
    return StartsAsCapture(STDIN_FILENO);
  }
  // A FIFO is never opened here: a reader that came and went would take
  // its writer's bytes or break its pipe.
  struct stat status = {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const bool capture = fd >= 0 && StartsAsCapture(fd);
  if (fd >= 0) {
    close(fd);
  }
  return capture;
}

// The capture's own file, read from its start: the file at path, or a
// second handle on standard input where it is a file.
std::FILE* OpenSource(const char* path, Reason& reason) {
  if (path != nullptr) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
      SetReason(reason, "it cannot be opened again: %s", std::strerror(errno));
    }
    return file;
  }
  struct stat status = {};
  if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) {
    SetReason(reason, "it comes through a pipe: name the file itself");
    return nullptr;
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

}  // namespace

Opened OpenCapture(d88::D88Image& image, const char* path, Reason& reason,
                   CaptureSummary* summary) {
  if (summary != nullptr) {
    summary->Reset();
  }
  if (!IsCaptureFile(path)) {
    return Opened::kNotCapture;
  }
  std::FILE* source = OpenSource(path, reason);
  if (source == nullptr) {
    return Opened::kFailed;
  }
  std::FILE* decoded = UnnamedTemporaryFile();
  if (decoded == nullptr) {
    SetReason(reason, "no temporary file can be made for its image: %s", std::strerror(errno));
  }
  const bool done = decoded != nullptr && DecodeToD88(source, decoded, reason, summary);
  std::fclose(source);
  if (!done) {
    if (decoded != nullptr) {
      std::fclose(decoded);
    }
    return Opened::kFailed;
  }
  std::rewind(decoded);
  // The reader owns the decoded file from here, and closes it with the
  // image: a run that decodes many captures keeps none of them open.
  return image.AdoptStream(decoded) ? Opened::kDecoded : Opened::kFailed;
}

}  // namespace capture
