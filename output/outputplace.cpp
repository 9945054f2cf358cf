/*
 * Decides what an output name leads to and, for streams, carries a finished image there.
 * PlaceOutput runs first and fills an OutputPlace, whose kind tells the caller which way to go. A
 * plain file leaves here as a path with its links already resolved; a stream's image is built in
 * the spool from OpenImageSpool and then sent by CopyToStream, which relies on the kind and path
 * PlaceOutput set.
 */
#include "output/outputplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/commandline.h"
#include "console/globals.h"
#include "console/shownpath.h"
#include "d88/unnamedfile.h"

namespace kalmido {

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinkHops = 40;

void Refuse(const char* programName, const char* name, const char* reason) {
  std::fprintf(stderr, "%s: cannot write %s: %s\n", programName, ShownPath(name).Text(), reason);
}

// The link at path made into the path of what it names, in place: its
// target, taken from the link's folder where it is relative.
bool StepThroughLink(char (&path)[kOutputPathSize]) {
  char target[kOutputPathSize];
  // readlink adds no terminator, so one byte is kept back for it.
  const ssize_t length = readlink(path, target, sizeof target - 1);
  if (length < 0) {
    return false;
  }
  target[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  // How much of path to keep, through its last slash. For "out/a.d88" linking to "b.d88" it is 4,
  // giving "out/b.d88"; an absolute target keeps nothing.
  const int folder = target[0] == '/' || slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
  char joined[kOutputPathSize];
  const int written = std::snprintf(joined, sizeof joined, "%.*s%s", folder, path, target);
  if (written < 0 || static_cast<size_t>(written) >= sizeof joined) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(path, joined, static_cast<size_t>(written) + 1);
  return true;
}

// Follows the links at path to the file they name, there or not yet.
bool FollowLinks(char (&path)[kOutputPathSize]) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    // A name where lstat finds nothing also ends the walk, so a dangling link yields the path at
    // which its file is to be created.
    if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) {
      return true;
    }
    if (!StepThroughLink(path)) {
      return false;
    }
  }
  errno = ELOOP;
  return false;
}

// Device and inode together identify a file whatever name led to it, so output redirected into the
// named file is recognised too.
bool IsStandardOutput(const struct stat& status) {
  struct stat out {};
  return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == status.st_dev &&
         out.st_ino == status.st_ino;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t wrote = write(fd, bytes, count);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      // A write of zero bytes sets no errno; EIO gives the caller a reason, and returning ends a
      // loop that makes no progress.
      errno = wrote == 0 ? EIO : errno;
      return false;
    }
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool PlaceOutput(const char* programName, const char* name, OutputPlace& output) {
  output = OutputPlace{};
  struct stat status {};
  // stat follows links: what stands at their end decides.
  const bool exists = std::strcmp(name, kStandardInputName) != 0 && stat(name, &status) == 0;
  // Tested ahead of the device and FIFO cases, because standard output may itself be one and is
  // then not opened a second time.
  if (std::strcmp(name, kStandardInputName) == 0 || (exists && IsStandardOutput(status))) {
    output.kind = OutputKind::kStandardOutput;
    return true;
  }
  if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    output.kind = OutputKind::kStream;
    std::snprintf(output.path, sizeof output.path, "%s", name);
    return true;
  }
  if (exists && (S_ISBLK(status.st_mode) || S_ISSOCK(status.st_mode))) {
    Refuse(programName, name,
           S_ISBLK(status.st_mode) ? "it is a block device, not a file for an image"
                                   : "it is a socket, not a file for an image");
    return false;
  }
  const int length = std::snprintf(output.path, sizeof output.path, "%s", name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof output.path ||
      !FollowLinks(output.path)) {
    Refuse(programName, name,
           std::strerror(length < 0   ? EINVAL
                         : errno == 0 ? ENAMETOOLONG
                                      : errno));
    return false;
  }
  return true;
}

std::FILE* OpenImageSpool(const char* programName) {
  const int fd = d88::OpenUnnamedFile();
  std::FILE* spool = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (spool == nullptr) {
    // close may change errno, so the reason is saved first. Once fdopen succeeds, the stream owns
    // the descriptor.
    const int error = errno;
    if (fd >= 0) {
      close(fd);
    }
    std::fprintf(stderr, "%s: cannot make a temporary file in %s: %s\n", programName,
                 ShownPath(d88::TemporaryFolder()).Text(), std::strerror(error));
  }
  return spool;
}

bool CopyToStream(const char* programName, const char* shown, const OutputPlace& output,
                  std::FILE* spool) {
  const bool standard = output.kind == OutputKind::kStandardOutput;
  // No O_CREAT: a device or FIFO gone since PlaceOutput looked is an error, not a new regular
  // file.
  const int fd = standard ? STDOUT_FILENO : open(output.path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    Refuse(programName, shown, std::strerror(errno));
    return false;
  }
  bool written = std::fflush(spool) == 0 && std::fseek(spool, 0, SEEK_SET) == 0;
  size_t got = 0;
  while (written && (got = std::fread(g_buffer, 1, sizeof g_buffer, spool)) > 0) {
    written = WriteAll(fd, g_buffer, got);
  }
  written = written && std::ferror(spool) == 0;
  int error = written ? 0 : errno;
  // Only a stream opened here is closed, even after a failed write, whose errno was saved above
  // and stays the one reported.
  if (!standard && close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    Refuse(programName, shown, std::strerror(error != 0 ? error : EIO));
  }
  return written;
}

}  // namespace kalmido
