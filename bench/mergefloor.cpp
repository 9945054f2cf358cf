// The merge's floor: a yardstick for the benchmark, never shipped. It
// does what any merge must, with nothing else: every dump read through
// once, as cat reads it, then an image of SIZE bytes (the merged image's
// size) written the least safe way that still never tears it: a
// temporary file created exclusively beside OUT, written in pieces, one
// sync, the close, the rename over OUT and a sync of the folder; then the
// image read back once, as the merge reads what it wrote before it
// reports it.
// Usage: mergefloor OUT SIZE DUMP...   (OUT in the current folder)
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kPiece = 1 << 20;
char g_piece[kPiece];

bool ReadThrough(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    std::perror(path);
    return false;
  }
  ssize_t got = 0;
  while ((got = read(fd, g_piece, kPiece)) > 0) {
  }
  close(fd);
  return got == 0;
}

bool WriteSynced(const std::string& path, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    return false;
  }
  for (uint64_t done = 0; done < size;) {
    const size_t piece = size - done < kPiece ? static_cast<size_t>(size - done) : kPiece;
    if (write(fd, g_piece, piece) != static_cast<ssize_t>(piece)) {
      close(fd);
      return false;
    }
    done += piece;
  }
  return fsync(fd) == 0 && close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Usage: %s OUT SIZE DUMP...\n", argv[0]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    if (!ReadThrough(argv[i])) {
      return 1;
    }
  }
  const std::string out = argv[1];
  const std::string temp = out + ".floor";
  if (!WriteSynced(temp, std::strtoull(argv[2], nullptr, 10)) ||
      rename(temp.c_str(), out.c_str()) != 0) {
    std::perror(temp.c_str());
    return 1;
  }
  const int folder = open(".", O_RDONLY | O_DIRECTORY);
  if (folder < 0 || fsync(folder) != 0 || close(folder) != 0) {
    std::perror(".");
    return 1;
  }
  return ReadThrough(out.c_str()) ? 0 : 1;
}
