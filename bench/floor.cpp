// The floor: a yardstick for the benchmark, never shipped. It does the
// tool's job with nothing wasted: one read() of the whole image, sectors
// found by walking records in memory, one write() per output file. It
// shares the tool's recognition rules and catalogues, not its reader, and
// writes each file the least safe way that still never tears it nor loses
// it to a power cut: one lstat of the name (the tool must know what is
// there before it replaces it), a temporary file created exclusively, one
// write, a sync where the file replaces one already there, the close and
// the rename over the output name: five system calls a new file, six a
// replacing one, and one sync of the folder after the last rename.
// Usage: floor IMAGE [DiskNo]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d88/d88image.h"
#include "set/catalogue.h"
#include "set/recognition.h"

namespace {

using d88::kHeaderSize;
using d88::kMaxDisks;
using d88::kSectorHeaderSize;
using kalmido::CutEntry;
using kalmido::kSetSectorSize;

const uint8_t* g_image = nullptr;
int64_t g_size = 0;
uint8_t g_out[327680];
bool g_renamed = false;  // a rename awaits the folder's sync

// The data of sector (c, h, r, 1) on a track of the disk at diskOffset, or
// null; *size receives its stored data size.
const uint8_t* FindSector(int64_t disk, int32_t track, int32_t c, int32_t h, int32_t r,
                          int32_t* size) {
  const int64_t trackOffset =
      d88::ReadLE32(g_image + disk + d88::kTrackTableOffset + d88::kTrackEntrySize * track);
  const int64_t diskSize = d88::ReadLE32(g_image + disk + d88::kDiskSizeOffset);
  if (trackOffset == 0 || trackOffset > diskSize) {
    return nullptr;
  }
  int64_t at = disk + trackOffset;
  for (int32_t k = 0; at + kSectorHeaderSize <= g_size; ++k) {
    const uint8_t* record = g_image + at;
    const int32_t count = d88::ReadLE16(record + d88::kRecordSectorCountOffset);
    const int32_t dataSize = d88::ReadLE16(record + d88::kRecordDataSizeOffset);
    if (count == 0) {
      return nullptr;
    }
    if (record[0] == c && record[1] == h && record[2] == r && record[3] == 1) {
      *size = static_cast<int32_t>(
          dataSize < g_size - at - kSectorHeaderSize ? dataSize : g_size - at - kSectorHeaderSize);
      return record + kSectorHeaderSize;
    }
    if (k >= count - 1) {
      return nullptr;
    }
    at += kSectorHeaderSize + dataSize;
  }
  return nullptr;
}

void Cut(int64_t disk, const char* name, const CutEntry& entry) {
  d88::SectorAddress at = kalmido::RunStart(entry);
  int32_t done = 0;
  while (done < entry.length) {
    int32_t size = 0;
    const uint8_t* data = FindSector(disk, at.track, at.c, at.h, at.r, &size);
    if (data == nullptr || size < kSetSectorSize) {
      break;
    }
    std::memcpy(g_out + done, data, kSetSectorSize);
    done += kSetSectorSize;
    at = d88::NextSectorAddress(at, kalmido::kSetSectorRange);
  }
  if (done == 0) {
    return;
  }
  std::printf("cutting ... %s\n", name);
  char temp[64];
  std::snprintf(temp, sizeof temp, ".%s.floor", name);
  struct stat status {};
  const bool replaces = lstat(name, &status) == 0;
  if (replaces && S_ISDIR(status.st_mode)) {
    std::fprintf(stderr, "%s: is a directory\n", name);
    return;
  }
  const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 || write(fd, g_out, static_cast<size_t>(done)) != done ||
      (replaces && fsync(fd) != 0) || close(fd) != 0 || rename(temp, name) != 0) {
    std::perror(name);
  }
  g_renamed = true;
}

void Extract(int64_t disk, int32_t n) {
  kalmido::ForEachCataloguedFile(
      n, [disk](const char* name, const CutEntry& entry) { Cut(disk, name, entry); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s IMAGE [DiskNo]\n", argv[0]);
    return 1;
  }
  const int32_t diskNo = argc > 2 ? argv[2][0] - '0' : kalmido::kAutomatic;
  const int fd = open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(st.st_size) + 1));
  g_size = read(fd, bytes, static_cast<size_t>(st.st_size));
  close(fd);
  g_image = bytes;
  int64_t disk = 0;
  for (int32_t i = 0; i < kMaxDisks && disk + kHeaderSize <= g_size; ++i) {
    int32_t bootSize = 0;
    const uint8_t* boot = FindSector(disk, 0, 0, 0, 1, &bootSize);
    uint8_t bootSector[kSetSectorSize] = {};
    if (boot != nullptr) {
      std::memcpy(bootSector, boot,
                  static_cast<size_t>(bootSize < kSetSectorSize ? bootSize : kSetSectorSize));
    }
    const int32_t n = kalmido::RecogniseDisk({bootSector, boot == nullptr ? 0 : bootSize}, diskNo);
    if (n != kalmido::kNotRecognised) {
      std::printf("Disk %d recognised.\n", n);
      Extract(disk, n);
    }
    disk += d88::ReadLE32(bytes + disk + d88::kDiskSizeOffset);
  }
  std::free(bytes);
  // One sync of the folder makes every rename of the run last.
  const int folder = g_renamed ? open(".", O_RDONLY | O_DIRECTORY) : -1;
  if (folder >= 0 && (fsync(folder) != 0 || close(folder) != 0)) {
    std::perror(".");
  }
  return 0;
}
