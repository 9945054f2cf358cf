/*
 * Keeps one memory file for the whole process, made on the first call, and hands out its /proc
 * path.
 */
#include "fuzz/memoryfile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace d88fuzz {

const char* StoreInput(const uint8_t* data, size_t size) {
  static int fd = -1;
  static char path[64];
  if (fd < 0) {
    fd = memfd_create("d88-fuzz-input", 0);
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  }
  // Emptied first, so that a shorter input keeps no tail of a longer one.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::perror("storing the fuzz input");
    std::abort();
  }
  return path;
}

}  // namespace d88fuzz
