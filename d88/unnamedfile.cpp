#include "d88/unnamedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace d88 {

namespace {

constexpr const char* kDefaultFolder = "/tmp";
// The name a file has for a moment where it must have one (mkstemp), and
// room for it after the folder.
constexpr const char* kMomentaryName = "kalmido-spool-XXXXXX";
constexpr size_t kPathSize = 4096;
constexpr mode_t kPrivateMode = 0600;

}  // namespace

const char* TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : kDefaultFolder;
}

int OpenUnnamedFile() {
  const char* folder = TemporaryFolder();
#ifdef O_TMPFILE
  const int unnamed = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
  if (unnamed >= 0) {
    return unnamed;
  }
#endif
  char path[kPathSize];
  const int length = std::snprintf(path, sizeof path, "%s/%s", folder, kMomentaryName);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // While the file has a name, a signal that ends the process would leave
  // it behind: the catchable ones wait until the name is gone.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const int fd = mkstemp(path);
  const int error = fd < 0 ? (errno != 0 ? errno : EIO) : 0;
  if (fd >= 0) {
    unlink(path);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

}  // namespace d88
