#include "output/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/messages.h"
#include "console/shownpath.h"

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

// The signals a fault of the program raises, and abort(). They too remove
// the temporary file, then end the process by the action they had before
// (a sanitizer's report, or the default), so a crash leaves no file behind
// and is still told as it would be.
constexpr int kCrashSignals[] = {SIGABRT, SIGBUS, SIGSEGV, SIGSYS, SIGTRAP, SIGILL, SIGFPE};
constexpr size_t kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

constexpr size_t kTempPathSize = OutputFiles::kPathSize;
// Random names are taken only when someone made them on purpose; each
// retry draws from a fresh seed, so a few always suffice.
constexpr int kTempAttempts = 8;
constexpr mode_t kKeptModeBits = 0777;  // what a replaced file passes on
constexpr uint64_t kNanosecondsPerSecond = 1000000000;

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

// What each crash signal did before it was caught, to end the process by.
struct sigaction g_crashPrevious[kCrashSignalCount];

// Only async-signal-safe calls from here to RemoveTempAndCrash.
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

void RemoveTempFromHandler() {
  if (g_tempState == kTempExists && unlink(g_tempPath) != 0 && errno != ENOENT) {
    size_t namedLength = 0;
    const char* named = SharedLinePrefix(namedLength);
    WriteToStderr(named, namedLength);
    constexpr char kPrefix[] = "cannot remove ";
    WriteToStderr(kPrefix, sizeof kPrefix - 1);
    WriteToStderr(g_tempPath, static_cast<size_t>(g_tempPathLength));
    WriteToStderr("\n", 1);
  }
}

// Gives signalNumber back the action it ends the process by: what a crash
// signal had before, the default for every other.
void RestoreEndingAction(int signalNumber) {
  for (size_t i = 0; i < kCrashSignalCount; ++i) {
    if (kCrashSignals[i] == signalNumber) {
      sigaction(signalNumber, &g_crashPrevious[i], nullptr);
      return;
    }
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signalNumber, &defaultAction, nullptr);
}

// Removes the temporary file, if there is one, and ends the process by
// signalNumber with its ending action.
void EndBySignal(int signalNumber) {
  RemoveTempFromHandler();
  RestoreEndingAction(signalNumber);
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

// Whether the processor raised signalNumber for an instruction that faults
// again when the handler returns: then the fault itself, not a raise, ends
// the process, and a sanitizer's report shows the address that faulted.
// A signal sent by a process, or one the kernel made up (SI_KERNEL), is
// raised again instead.
bool FaultsAgain(int signalNumber, const siginfo_t* info) {
  const bool faultSignal = signalNumber == SIGSEGV || signalNumber == SIGBUS ||
                           signalNumber == SIGILL || signalNumber == SIGFPE;
  return faultSignal && info != nullptr && info->si_code > 0 && info->si_code != SI_KERNEL;
}

extern "C" void RemoveTempAndCrash(int signalNumber, siginfo_t* info, void* /*context*/) {
  if (!FaultsAgain(signalNumber, info)) {
    RemoveTempAndEnd(signalNumber);
    return;
  }
  // A fault while the file is being created cannot wait for the creation;
  // a file that may not be this run's is left alone.
  RemoveTempFromHandler();
  RestoreEndingAction(signalNumber);
}

void Report(const char* what, const char* name, const char* reason) {
  std::fprintf(StartTrouble(), "cannot %s %s: %s\n", what, ShownPath(name).Text(), reason);
}

// The random digits of temporary names are stepped and mixed (splitmix64)
// for each name, so a run needs one system call for all its names. A name
// found taken reseeds, so no one who saw earlier names can have made the
// next.
void Seed(OutputFiles::TempNames& names) {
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
  names.state ^= seed;
  names.seeded = true;
}

uint64_t NextRandom(OutputFiles::TempNames& names) {
  constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15;
  constexpr uint64_t kMix1 = 0xBF58476D1CE4E5B9;
  constexpr uint64_t kMix2 = 0x94D049BB133111EB;
  constexpr int kShift1 = 30;
  constexpr int kShift2 = 27;
  constexpr int kShift3 = 31;
  if (!names.seeded) {
    Seed(names);
  }
  uint64_t z = (names.state += kGoldenGamma);
  z = (z ^ (z >> kShift1)) * kMix1;
  z = (z ^ (z >> kShift2)) * kMix2;
  return z ^ (z >> kShift3);
}

// How much of name is its folder, the last slash included: 0 for a name
// in the current directory.
int DirectoryLength(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash == nullptr ? 0 : static_cast<int>(slash - name + 1);
}

// The longest name a folder's entry may have, and what the temporary name
// adds to the output's: ".", ".kalmido-" and 16 digits.
constexpr int kNameMax = NAME_MAX;
constexpr int kTempNameExtra = 1 + 9 + 16;

// Writes a fresh temporary path beside name into g_tempPath; false when
// it does not fit. The temporary name carries the output's where both fit
// in one entry, so a person sees whose it is, and is ".kalmido-" and the
// digits alone for a name too long to carry.
bool DrawTempPath(OutputFiles::TempNames& names, const char* name) {
  const int directoryLength = DirectoryLength(name);
  const char* base = name + directoryLength;
  const bool carriesName = static_cast<int>(std::strlen(base)) <= kNameMax - kTempNameExtra;
  const unsigned long long digits = NextRandom(names);
  const int length = carriesName
                         ? std::snprintf(g_tempPath, sizeof g_tempPath, "%.*s.%s.kalmido-%016llx",
                                         directoryLength, name, base, digits)
                         : std::snprintf(g_tempPath, sizeof g_tempPath, "%.*s.kalmido-%016llx",
                                         directoryLength, name, digits);
  if (length < 0 || static_cast<size_t>(length) >= sizeof g_tempPath) {
    return false;
  }
  g_tempPathLength = length;
  return true;
}

// Creates the temporary file beside name and returns it; null with errno
// set when it cannot.
std::FILE* CreateTemp(OutputFiles::TempNames& names, const char* name) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    if (!DrawTempPath(names, name)) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    // "x": created here or not at all, never through a symbolic link, with
    // the mode a new file gets (0666 less the umask).
    g_tempState = kCreating;
    std::FILE* file = std::fopen(g_tempPath, "wxe");
    const int error = errno;
    g_tempState = file != nullptr ? kTempExists : kNoTemp;
    if (g_pendingSignal != 0) {
      EndBySignal(g_pendingSignal);
    }
    if (file != nullptr) {
      return file;
    }
    if (error != EEXIST) {
      errno = error;
      return nullptr;
    }
    Seed(names);
  }
  errno = EEXIST;
  return nullptr;
}

// A second unlink by a signal in between finds nothing: no blocking needed.
void RemoveTemp() {
  if (unlink(g_tempPath) != 0 && errno != ENOENT) {
    Report("remove", g_tempPath, std::strerror(errno));
  }
  g_tempState = kNoTemp;
}

// Whether a file's data reaches the disk before the run goes on: only
// where something of the user's would otherwise be lost with it.
enum class Sync { kNone, kData };

// Syncs the file or folder fd to the disk; returns 0 or the reason it
// failed. A file system that offers no sync (EINVAL) has nothing to wait
// for.
int SyncError(int fd) {
  if (fsync(fd) == 0 || errno == EINVAL) {
    return 0;
  }
  return errno;
}

// Writes the bytes to file and closes it, synced first when asked;
// returns 0 or the reason it failed.
int WriteAndClose(std::FILE*& file, const uint8_t* bytes, int32_t count, Sync sync) {
  // The whole file is in memory already: unbuffered, the one fwrite is
  // one write to the kernel, and no stream buffer is allocated.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const auto wanted = static_cast<size_t>(count);
  // The write, the sync and the close are all checked: a file system may
  // report a failed write only when the file is synced or closed.
  errno = 0;
  int error = std::fwrite(bytes, 1, wanted, file) == wanted ? 0 : (errno != 0 ? errno : EIO);
  if (error == 0 && sync == Sync::kData) {
    error = SyncError(fileno(file));
  }
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  file = nullptr;
  if (error != 0) {
    return error;
  }
  return closed ? 0 : closeError;
}

// The folder the run's renames went into is held open until it is
// synced: a rename is only lasting once its folder is on the disk, and one
// sync after the last rename covers them all. A folder that cannot be
// opened (one that may be written but not read) is warned of once and not
// synced: its renames are done, and the run's files are in place.
using RenamedFolder = OutputFiles::RenamedFolder;

// The folder of the renames as the lines on it name it.
void WriteFolder(std::FILE* stream, const RenamedFolder& folder) {
  if (folder.path[0] == '\0') {
    std::fputs("the current directory", stream);
  } else {
    std::fprintf(stream, "the directory %s", ShownPath(folder.path).Text());
  }
}

void ReportFolderSync(RenamedFolder& folder, const char* reason) {
  std::FILE* stream = StartTrouble();
  std::fputs("cannot sync ", stream);
  WriteFolder(stream, folder);
  std::fprintf(stream, ": %s\n", reason);
  folder.syncFailed = true;
}

void WarnOfUnopenedFolder(const RenamedFolder& folder, const char* reason) {
  std::FILE* stream = StartWarning();
  std::fputs("cannot open ", stream);
  WriteFolder(stream, folder);
  std::fprintf(stream, " to sync it: %s\n", reason);
}

void SyncRenamedFolder(RenamedFolder& folder) {
  folder.noted = false;
  if (!folder.held) {
    return;
  }
  const int error = SyncError(folder.fd);
  close(folder.fd);
  folder.held = false;
  if (error != 0) {
    ReportFolderSync(folder, std::strerror(error));
  }
}

// Keeps the folder of name, just renamed into, for the sync at the end;
// renames into another folder first sync the one held.
void NoteRenameInto(RenamedFolder& folder, const char* name) {
  const int length = DirectoryLength(name);
  if (folder.noted && std::strncmp(folder.path, name, static_cast<size_t>(length)) == 0 &&
      folder.path[length] == '\0') {
    return;
  }
  SyncRenamedFolder(folder);
  std::snprintf(folder.path, sizeof folder.path, "%.*s", length, name);
  folder.noted = true;
  folder.fd = open(length == 0 ? "." : folder.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder.held = folder.fd >= 0;
  if (!folder.held) {
    WarnOfUnopenedFolder(folder, std::strerror(errno));
  }
}

// Renames the temporary file over name; returns 0 or the reason it failed.
// Once renamed, the path names no file: a signal before the state is
// cleared makes the handler's unlink find nothing.
int MoveIntoPlace(RenamedFolder& folder, const char* name) {
  if (rename(g_tempPath, name) == 0) {
    g_tempState = kNoTemp;
    NoteRenameInto(folder, name);
    return 0;
  }
  const int error = errno;
  RemoveTemp();
  return error;
}

// Gives the temporary file the permission bits of the regular file that
// stands at name, when replaced says one does; false, with the temporary
// file gone and the reason on stderr, when it cannot.
bool KeepMode(std::FILE*& file, const char* name, const struct stat* replaced) {
  const bool keepsMode = replaced != nullptr && S_ISREG(replaced->st_mode);
  if (keepsMode && fchmod(fileno(file), replaced->st_mode & kKeptModeBits) != 0) {
    const int error = errno;
    std::fclose(file);
    file = nullptr;
    RemoveTemp();
    Report("write", name, std::strerror(error));
    return false;
  }
  return true;
}

// Renames the closed temporary file over name, or removes it when
// writeError says it is not whole; false, with the reason on stderr, when
// it is not in place.
bool PlaceWritten(RenamedFolder& folder, const char* name, int writeError) {
  if (writeError != 0) {
    RemoveTemp();
    Report("write", name, std::strerror(writeError));
    return false;
  }
  const int moveError = MoveIntoPlace(folder, name);
  if (moveError != 0) {
    Report("write", name, std::strerror(moveError));
    return false;
  }
  return true;
}

// The bytes through file, the temporary file, renamed over name; replaced,
// when not null, is what stands at name: its data reaches the disk before
// the rename, so that no crash can leave name empty where it held the
// user's file, and a regular file passes on its permission bits. A new
// name holds nothing to lose and needs no sync of its own.
bool WriteThroughTemp(RenamedFolder& folder, std::FILE* file, const char* name,
                      const struct stat* replaced, const uint8_t* bytes, int32_t count) {
  if (!KeepMode(file, name, replaced)) {
    return false;
  }
  const Sync sync = replaced != nullptr ? Sync::kData : Sync::kNone;
  return PlaceWritten(folder, name, WriteAndClose(file, bytes, count, sync));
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

// Whether no temporary file could be made because the folder may not be
// written, which writing in place gets round.
bool FolderRefusedTemp(int error) { return error == EACCES || error == EPERM; }

// The file an image was decoded from, a capture, which no output may
// replace either.
using DecodedFrom = OutputFiles::DecodedFrom;

bool IsDecodedFrom(const DecodedFrom& decodedFrom, const struct stat& status) {
  return decodedFrom.set && status.st_dev == decodedFrom.device &&
         status.st_ino == decodedFrom.inode;
}

// What opening name to write it in place found.
enum class InPlace { kOpened, kCannotOpen, kIsImage };

// Opens the regular file name itself as file, as a run without temporary
// files would write it. Neither truncated nor followed at the open: the
// name may have been swapped since it was looked at, so the file opened
// is checked again, and only a file that is not the image is emptied.
InPlace OpenInPlace(const d88::D88Image& image, const DecodedFrom& decodedFrom, const char* name,
                    std::FILE*& file) {
  const int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return InPlace::kCannotOpen;
  }
  struct stat status {};
  InPlace found = InPlace::kCannotOpen;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    found = image.IsImage(status) || IsDecodedFrom(decodedFrom, status) ? InPlace::kIsImage
                                                                        : InPlace::kOpened;
  }
  if (found == InPlace::kOpened) {
    file = fdopen(fd, "wb");
    found = file != nullptr ? InPlace::kOpened : InPlace::kCannotOpen;
  }
  if (found != InPlace::kOpened) {
    close(fd);
  }
  return found;
}

// Empties file, opened in place, writes the bytes and syncs them: the
// file the user had is gone once it is emptied. Returns 0 or the reason
// it failed.
int WriteInPlace(std::FILE*& file, const uint8_t* bytes, int32_t count) {
  if (ftruncate(fileno(file), 0) != 0) {
    const int error = errno;
    std::fclose(file);
    file = nullptr;
    return error;
  }
  return WriteAndClose(file, bytes, count, Sync::kData);
}

constexpr const char* kIsTheImage = "it is the image being read";

// The image, or the file it was decoded from, is what stat or lstat said
// of name (a link looked up again, to the file it names).
bool IsInput(const d88::D88Image& image, const DecodedFrom& decodedFrom, const char* name,
             const struct stat& status) {
  struct stat named = status;
  if (S_ISLNK(status.st_mode) && stat(name, &named) != 0) {
    return false;
  }
  return image.IsImage(named) || IsDecodedFrom(decodedFrom, named);
}
constexpr const char* kIsSpecial = "it is a device, FIFO or socket, not a file: left as it is";

bool IsSpecialFile(const struct stat& status) {
  return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode) ||
         S_ISSOCK(status.st_mode);
}

// Writes name in place where the folder refused the temporary file for
// createError; false, with the reason on stderr, when it cannot.
bool ReplaceInPlace(const d88::D88Image& image, const DecodedFrom& decodedFrom, const char* name,
                    int createError, const uint8_t* bytes, int32_t count) {
  std::FILE* file = nullptr;
  const InPlace opened = FolderRefusedTemp(createError)
                             ? OpenInPlace(image, decodedFrom, name, file)
                             : InPlace::kCannotOpen;
  if (opened == InPlace::kIsImage) {
    Report("write", name, kIsTheImage);
    return false;
  }
  if (opened != InPlace::kOpened) {
    Report("create", name, std::strerror(createError));
    return false;
  }
  std::fprintf(StartTrouble(), "writing %s in place: no temporary file can be made beside it: %s\n",
               ShownPath(name).Text(), std::strerror(createError));
  const int writeError = WriteInPlace(file, bytes, count);
  if (writeError != 0) {
    Report("write", name, std::strerror(writeError));
    return false;
  }
  return true;
}

}  // namespace

OutputFiles::~OutputFiles() {
  if (folder_.held) {
    close(folder_.fd);
  }
}

bool OutputFiles::ReplaceOutput(const d88::D88Image& image, const char* name, const uint8_t* bytes,
                                int32_t count) {
  struct stat status {};
  bool exists = false;
  if (!LookAtOutput(name, status, exists)) {
    return false;
  }
  // Only a symbolic link needs looking up again, to the file it names.
  if (exists && IsInput(image, decodedFrom_, name, status)) {
    Report("write", name, kIsTheImage);
    return false;
  }
  // A device node, FIFO or socket at the name is the system's or another
  // program's: a file renamed over it would take its place.
  if (exists && IsSpecialFile(status)) {
    Report("write", name, kIsSpecial);
    return false;
  }
  std::FILE* temp = CreateTemp(names_, name);
  if (temp != nullptr) {
    return WriteThroughTemp(folder_, temp, name, exists ? &status : nullptr, bytes, count);
  }
  const int createError = errno;
  if (!exists || !S_ISREG(status.st_mode)) {
    Report("create", name, std::strerror(createError));
    return false;
  }
  return ReplaceInPlace(image, decodedFrom_, name, createError, bytes, count);
}

void OutputFiles::ProtectDecodedFrom(const char* path) {
  struct stat status {};
  decodedFrom_.set = stat(path, &status) == 0;
  decodedFrom_.device = status.st_dev;
  decodedFrom_.inode = status.st_ino;
}

bool OutputFiles::SyncOutputFolder() {
  SyncRenamedFolder(folder_);
  const bool synced = !folder_.syncFailed;
  folder_.syncFailed = false;
  return synced;
}

bool OutputFiles::BeginReplacement(const char* name) {
  struct stat status {};
  bool exists = false;
  if (!LookAtOutput(name, status, exists)) {
    return false;
  }
  file_ = CreateTemp(names_, name);
  if (file_ == nullptr) {
    Report("create", name, std::strerror(errno));
    return false;
  }
  if (!KeepMode(file_, name, exists ? &status : nullptr)) {
    return false;
  }
  streamReplaces_ = exists;
  std::setvbuf(file_, streamBuffer_, _IOFBF, sizeof streamBuffer_);
  return true;
}

bool OutputFiles::FinishReplacement(const char* name, int writeError) {
  // The flush, the sync and the close are all checked, as for a whole
  // file: a file system may report a failed write only then.
  errno = 0;
  if (std::fflush(file_) != 0 && writeError == 0) {
    writeError = errno != 0 ? errno : EIO;
  }
  if (writeError == 0 && streamReplaces_) {
    writeError = SyncError(fileno(file_));
  }
  const bool closed = std::fclose(file_) == 0;
  if (!closed && writeError == 0) {
    writeError = errno;
  }
  file_ = nullptr;
  return PlaceWritten(folder_, name, writeError);
}

void OutputFiles::AbandonReplacement() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  RemoveTemp();
}

void CatchInterruptions() {
  // Once a process: caught again, the crash signals would take this
  // handler for the action they had before.
  static bool caughtAlready = false;
  if (caughtAlready) {
    return;
  }
  caughtAlready = true;
  struct sigaction caught {};
  caught.sa_handler = RemoveTempAndEnd;
  // One signal at a time; a read or write it comes in goes on.
  sigfillset(&caught.sa_mask);
  caught.sa_flags = SA_RESTART;
  // One call sets the handler and tells what was there; a signal the
  // shell ignored (nohup, say) is put back to ignored.
  auto catchSignal = [](int signalNumber, const struct sigaction& action,
                        struct sigaction& previous) {
    if (sigaction(signalNumber, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      sigaction(signalNumber, &previous, nullptr);
    }
  };
  struct sigaction previous {};
  for (int signalNumber : kCaughtSignals) {
    catchSignal(signalNumber, caught, previous);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    catchSignal(signalNumber, caught, previous);
  }
#endif
  struct sigaction crashed = caught;
  crashed.sa_sigaction = RemoveTempAndCrash;
  // On the alternate stack where there is one (a sanitizer sets one up),
  // so that a stack overflow still reaches the handler.
  crashed.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (size_t i = 0; i < kCrashSignalCount; ++i) {
    catchSignal(kCrashSignals[i], crashed, g_crashPrevious[i]);
  }
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignored, nullptr);
}

}  // namespace kalmido
