#include "extract/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "console/messages.h"

std::FILE* g_outFile = nullptr;

namespace kalmido {

namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Room for the temporary file's path: the output's directory and name,
// the marks around it, the process id and the attempt.
constexpr size_t kTempPathSize = 4096 + 64;
constexpr int kTempAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file

// The temporary file of the cut in progress, for the signal handler. The
// path is complete before the flag is set, and both change only while the
// caught signals are blocked.
char g_tempPath[kTempPathSize];
volatile std::sig_atomic_t g_tempExists = 0;

extern "C" void RemoveTempAndEnd(int signalNumber) {
  if (g_tempExists != 0) {
    unlink(g_tempPath);
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signalNumber, &defaultAction, nullptr);
  // Delivered when the handler returns, with the signal's own action.
  raise(signalNumber);
}

// Blocks the caught signals for the scope, so that the temporary file and
// the flag that tells the handler about it change together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : kCaughtSignals) {
      sigaddset(&held, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

void Report(const char* what, const char* name, const char* reason) {
  std::fprintf(ErrorStream(), "cannot %s %s: %s\n", what, name, reason);
}

// Creates the temporary file beside name; returns its descriptor, or -1
// with errno set.
int CreateTemp(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const int directoryLength = slash == nullptr ? 0 : static_cast<int>(slash - name + 1);
  const char* base = name + directoryLength;
  SignalsHeld held;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const int length =
        std::snprintf(g_tempPath, sizeof g_tempPath, "%.*s.%s.kalmido-%ld-%d", directoryLength,
                      name, base, static_cast<long>(getpid()), attempt);
    if (length < 0 || static_cast<size_t>(length) >= sizeof g_tempPath) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd =
        open(g_tempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd >= 0) {
      g_tempExists = 1;
      return fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

void RemoveTemp() {
  SignalsHeld held;
  unlink(g_tempPath);
  g_tempExists = 0;
}

// Writes the bytes to the temporary file and closes it; returns 0 or the
// reason it failed.
int WriteTemp(int fd, const uint8_t* bytes, int32_t count) {
  g_outFile = fdopen(fd, "wb");
  if (g_outFile == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  // The whole file is in memory already: unbuffered, the one fwrite is
  // one write to the kernel, and no stream buffer is allocated.
  std::setvbuf(g_outFile, nullptr, _IONBF, 0);
  const auto wanted = static_cast<size_t>(count);
  // The write and the close are both checked: a file system may report a
  // failed write only when the file is closed.
  const bool written = std::fwrite(bytes, 1, wanted, g_outFile) == wanted;
  const int writeError = errno;
  const bool closed = std::fclose(g_outFile) == 0;
  const int closeError = errno;
  g_outFile = nullptr;
  if (!written) {
    return writeError;
  }
  return closed ? 0 : closeError;
}

// Renames the temporary file over name; returns 0 or the reason it failed.
// Once renamed, the path names no file: a signal before the flag is
// cleared makes the handler's unlink find nothing, so no blocking is
// needed here.
int MoveIntoPlace(const char* name) {
  if (rename(g_tempPath, name) == 0) {
    g_tempExists = 0;
    return 0;
  }
  const int error = errno;
  RemoveTemp();
  return error;
}

}  // namespace

bool ReplaceOutput(const d88::D88Image& image, const char* name, const uint8_t* bytes,
                   int32_t count) {
  struct stat status {};
  if (lstat(name, &status) == 0 && S_ISDIR(status.st_mode)) {
    Report("create", name, std::strerror(EISDIR));
    return false;
  }
  if (image.IsImageAt(name)) {
    Report("write", name, "it is the image being read");
    return false;
  }
  const int fd = CreateTemp(name);
  if (fd < 0) {
    Report("create", name, std::strerror(errno));
    return false;
  }
  const int writeError = WriteTemp(fd, bytes, count);
  if (writeError != 0) {
    RemoveTemp();
    Report("write", name, std::strerror(writeError));
    return false;
  }
  const int moveError = MoveIntoPlace(name);
  if (moveError != 0) {
    Report("write", name, std::strerror(moveError));
    return false;
  }
  return true;
}

void CatchInterruptions() {
  struct sigaction caught {};
  caught.sa_handler = RemoveTempAndEnd;
  sigemptyset(&caught.sa_mask);
  for (int signalNumber : kCaughtSignals) {
    struct sigaction previous {};
    // One call sets the handler and tells what was there; a signal the
    // shell ignored (nohup, say) is put back to ignored.
    if (sigaction(signalNumber, &caught, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      sigaction(signalNumber, &previous, nullptr);
    }
  }
}

}  // namespace kalmido
