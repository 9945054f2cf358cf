#include "extract/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/messages.h"

std::FILE* g_outFile = nullptr;

namespace kalmido {

namespace {

// The signals whose default action ends the process, but for those a
// fault of the program raises (SIGSEGV and its like: the sanitizers'
// reports need them) and SIGKILL, which no process can catch. The
// real-time signals, which also end it, are added where the system has
// them.
constexpr int kCaughtSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGUSR1, SIGUSR2,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Room for the temporary file's path: the output's directory and name,
// the marks around it and the random digits.
constexpr size_t kTempPathSize = 4096 + 64;
// Random names are taken only when someone made them on purpose; each
// retry draws from a fresh seed, so a few always suffice.
constexpr int kTempAttempts = 8;
constexpr mode_t kKeptModeBits = 0777;  // what a replaced file passes on
constexpr uint64_t kNanosecondsPerSecond = 1000000000;
// The stream buffer of an output written piece by piece: its writes reach
// the kernel in pieces this large, and stdio allocates none.
constexpr size_t kStreamBufferSize = size_t{64} * 1024;
char g_streamBuffer[kStreamBufferSize];

// Where the temporary file of the cut in progress stands, for the signal
// handler. The path is complete before the state leaves kNoTemp.
enum TempState : int {
  kNoTemp,
  kCreating,  // being created: whether it exists is not known yet
  kTempExists,
};

char g_tempPath[kTempPathSize];
volatile std::sig_atomic_t g_tempPathLength = 0;
volatile std::sig_atomic_t g_tempState = kNoTemp;
// A signal that came while the file was being created, for the creation
// to act on once it knows whether there is a file to remove.
volatile std::sig_atomic_t g_pendingSignal = 0;

// Only async-signal-safe calls from here to EndBySignal.
void WriteToStderr(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// Removes the temporary file, if there is one, and ends the process by
// signalNumber with its default action.
void EndBySignal(int signalNumber) {
  if (g_tempState == kTempExists && unlink(g_tempPath) != 0 && errno != ENOENT) {
    constexpr char kPrefix[] = "cannot remove ";
    WriteToStderr(kPrefix, sizeof kPrefix - 1);
    WriteToStderr(g_tempPath, static_cast<size_t>(g_tempPathLength));
    WriteToStderr("\n", 1);
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signalNumber, &defaultAction, nullptr);
  // From the handler the signal is delivered when it returns, from the
  // creation at once; either way with its own action.
  raise(signalNumber);
}

extern "C" void RemoveTempAndEnd(int signalNumber) {
  if (g_tempState == kCreating) {
    const int savedErrno = errno;
    g_pendingSignal = signalNumber;
    errno = savedErrno;
    return;
  }
  EndBySignal(signalNumber);
}

void Report(const char* what, const char* name, const char* reason) {
  std::fprintf(ErrorStream(), "cannot %s %s: %s\n", what, name, reason);
}

// The random digits of temporary names: a 64-bit state seeded from the
// system's entropy, stepped and mixed (splitmix64) for each name, so a
// run needs one system call for all its names. A name found taken
// reseeds, so no one who saw earlier names can have made the next.
uint64_t g_randomState = 0;
bool g_seeded = false;

void Seed() {
  uint64_t seed = 0;
  if (getentropy(&seed, sizeof seed) != 0) {
    // No entropy to be had: the clock and where the stack lies still
    // differ from run to run.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seed = static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond +
           static_cast<uint64_t>(now.tv_nsec);
    seed ^= reinterpret_cast<uintptr_t>(&seed);
  }
  g_randomState ^= seed;
  g_seeded = true;
}

uint64_t NextRandom() {
  constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15;
  constexpr uint64_t kMix1 = 0xBF58476D1CE4E5B9;
  constexpr uint64_t kMix2 = 0x94D049BB133111EB;
  constexpr int kShift1 = 30;
  constexpr int kShift2 = 27;
  constexpr int kShift3 = 31;
  if (!g_seeded) {
    Seed();
  }
  uint64_t z = (g_randomState += kGoldenGamma);
  z = (z ^ (z >> kShift1)) * kMix1;
  z = (z ^ (z >> kShift2)) * kMix2;
  return z ^ (z >> kShift3);
}

// Writes a fresh temporary path beside name into g_tempPath; false when
// it does not fit.
bool DrawTempPath(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const int directoryLength = slash == nullptr ? 0 : static_cast<int>(slash - name + 1);
  const int length =
      std::snprintf(g_tempPath, sizeof g_tempPath, "%.*s.%s.kalmido-%016llx", directoryLength, name,
                    name + directoryLength, static_cast<unsigned long long>(NextRandom()));
  if (length < 0 || static_cast<size_t>(length) >= sizeof g_tempPath) {
    return false;
  }
  g_tempPathLength = length;
  return true;
}

// Creates the temporary file beside name as g_outFile; false with errno
// set when it cannot.
bool CreateTemp(const char* name) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    if (!DrawTempPath(name)) {
      errno = ENAMETOOLONG;
      return false;
    }
    // "x": created here or not at all, never through a symbolic link, with
    // the mode a new file gets (0666 less the umask).
    g_tempState = kCreating;
    g_outFile = std::fopen(g_tempPath, "wxe");
    const int error = errno;
    g_tempState = g_outFile != nullptr ? kTempExists : kNoTemp;
    if (g_pendingSignal != 0) {
      EndBySignal(g_pendingSignal);
    }
    if (g_outFile != nullptr) {
      return true;
    }
    if (error != EEXIST) {
      errno = error;
      return false;
    }
    Seed();
  }
  errno = EEXIST;
  return false;
}

// A second unlink by a signal in between finds nothing: no blocking needed.
void RemoveTemp() {
  if (unlink(g_tempPath) != 0 && errno != ENOENT) {
    Report("remove", g_tempPath, std::strerror(errno));
  }
  g_tempState = kNoTemp;
}

// Writes the bytes to g_outFile and closes it; returns 0 or the reason it
// failed.
int WriteAndClose(const uint8_t* bytes, int32_t count) {
  // The whole file is in memory already: unbuffered, the one fwrite is
  // one write to the kernel, and no stream buffer is allocated.
  std::setvbuf(g_outFile, nullptr, _IONBF, 0);
  const auto wanted = static_cast<size_t>(count);
  // The write and the close are both checked: a file system may report a
  // failed write only when the file is closed.
  errno = 0;
  const bool written = std::fwrite(bytes, 1, wanted, g_outFile) == wanted;
  const int writeError = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(g_outFile) == 0;
  const int closeError = errno;
  g_outFile = nullptr;
  if (!written) {
    return writeError;
  }
  return closed ? 0 : closeError;
}

// Renames the temporary file over name; returns 0 or the reason it failed.
// Once renamed, the path names no file: a signal before the state is
// cleared makes the handler's unlink find nothing.
int MoveIntoPlace(const char* name) {
  if (rename(g_tempPath, name) == 0) {
    g_tempState = kNoTemp;
    return 0;
  }
  const int error = errno;
  RemoveTemp();
  return error;
}

// Gives the temporary file the permission bits of the regular file it
// replaces, if any; false, with the temporary file gone and the reason on
// stderr, when it cannot.
bool KeepMode(const char* name, const struct stat* replaced) {
  if (replaced != nullptr && fchmod(fileno(g_outFile), replaced->st_mode & kKeptModeBits) != 0) {
    const int error = errno;
    std::fclose(g_outFile);
    g_outFile = nullptr;
    RemoveTemp();
    Report("write", name, std::strerror(error));
    return false;
  }
  return true;
}

// Renames the closed temporary file over name, or removes it when
// writeError says it is not whole; false, with the reason on stderr, when
// it is not in place.
bool PlaceWritten(const char* name, int writeError) {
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

// The bytes through a temporary file renamed over name; replaced, when
// not null, is the regular file there, whose permission bits the new one
// takes.
bool WriteThroughTemp(const char* name, const struct stat* replaced, const uint8_t* bytes,
                      int32_t count) {
  if (!KeepMode(name, replaced)) {
    return false;
  }
  return PlaceWritten(name, WriteAndClose(bytes, count));
}

// Whether no temporary file could be made because the folder may not be
// written, which writing in place gets round.
bool FolderRefusedTemp(int error) { return error == EACCES || error == EPERM; }

// Writes the regular file name itself, as a run without temporary files
// would; false, with nothing said, when it cannot be opened.
bool OpenInPlace(const char* name) {
  const int fd = open(name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  g_outFile = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "wb") : nullptr;
  if (g_outFile == nullptr) {
    close(fd);
    return false;
  }
  return true;
}

// What lstat says of name, and whether it exists; false, with the reason
// on stderr, for a directory, which no output replaces.
bool LookAtOutput(const char* name, struct stat& status, bool& exists) {
  exists = lstat(name, &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) {
    Report("create", name, std::strerror(EISDIR));
    return false;
  }
  return true;
}

}  // namespace

bool ReplaceOutput(const d88::D88Image& image, const char* name, const uint8_t* bytes,
                   int32_t count) {
  struct stat status {};
  bool exists = false;
  if (!LookAtOutput(name, status, exists)) {
    return false;
  }
  // Only a symbolic link needs looking up again, to the file it names.
  if (exists && (S_ISLNK(status.st_mode) ? image.IsImageAt(name) : image.IsImage(status))) {
    Report("write", name, "it is the image being read");
    return false;
  }
  const bool replacesFile = exists && S_ISREG(status.st_mode);
  if (CreateTemp(name)) {
    return WriteThroughTemp(name, replacesFile ? &status : nullptr, bytes, count);
  }
  const int createError = errno;
  if (!replacesFile || !FolderRefusedTemp(createError) || !OpenInPlace(name)) {
    Report("create", name, std::strerror(createError));
    return false;
  }
  std::fprintf(ErrorStream(), "writing %s in place: no temporary file can be made beside it: %s\n",
               name, std::strerror(createError));
  const int writeError = WriteAndClose(bytes, count);
  if (writeError != 0) {
    Report("write", name, std::strerror(writeError));
    return false;
  }
  return true;
}

bool BeginReplacement(const char* name) {
  struct stat status {};
  bool exists = false;
  if (!LookAtOutput(name, status, exists)) {
    return false;
  }
  if (!CreateTemp(name)) {
    Report("create", name, std::strerror(errno));
    return false;
  }
  if (!KeepMode(name, exists && S_ISREG(status.st_mode) ? &status : nullptr)) {
    return false;
  }
  std::setvbuf(g_outFile, g_streamBuffer, _IOFBF, sizeof g_streamBuffer);
  return true;
}

bool FinishReplacement(const char* name, int writeError) {
  errno = 0;
  const bool flushed = std::fflush(g_outFile) == 0;
  const int flushError = errno != 0 ? errno : EIO;
  const bool closed = std::fclose(g_outFile) == 0;
  const int closeError = errno;
  g_outFile = nullptr;
  if (writeError == 0 && !flushed) {
    writeError = flushError;
  }
  if (writeError == 0 && !closed) {
    writeError = closeError;
  }
  return PlaceWritten(name, writeError);
}

void AbandonReplacement() {
  if (g_outFile != nullptr) {
    std::fclose(g_outFile);
    g_outFile = nullptr;
  }
  RemoveTemp();
}

void CatchInterruptions() {
  struct sigaction caught {};
  caught.sa_handler = RemoveTempAndEnd;
  // One signal at a time; a read or write it comes in goes on.
  sigfillset(&caught.sa_mask);
  caught.sa_flags = SA_RESTART;
  auto catchSignal = [&caught](int signalNumber) {
    struct sigaction previous {};
    // One call sets the handler and tells what was there; a signal the
    // shell ignored (nohup, say) is put back to ignored.
    if (sigaction(signalNumber, &caught, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      sigaction(signalNumber, &previous, nullptr);
    }
  };
  for (int signalNumber : kCaughtSignals) {
    catchSignal(signalNumber);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    catchSignal(signalNumber);
  }
#endif
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignored, nullptr);
}

}  // namespace kalmido
