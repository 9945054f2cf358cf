#include "tool/cutting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool/catalogue.h"
#include "tool/globals.h"

std::FILE* g_outFile = nullptr;

namespace {

// Progress goes to stdout, trouble to stderr; flushing stdout first keeps
// the two in order when both go to one log.
std::FILE* ErrorStream() {
  std::fflush(stdout);
  return stderr;
}

// Writes count bytes of the transfer buffer from offset skip to a new file.
bool WriteOutput(const char* name, int32_t skip, int32_t count) {
  g_outFile = std::fopen(name, "wb");
  if (g_outFile == nullptr) {
    std::fprintf(ErrorStream(), "cannot create %s: %s\n", name, std::strerror(errno));
    return false;
  }
  // The whole file is in g_buffer already: unbuffered, the one fwrite is
  // one write to the kernel, and no stream buffer is allocated.
  std::setvbuf(g_outFile, nullptr, _IONBF, 0);
  const auto wanted = static_cast<size_t>(count);
  // The write and the close are both checked: a file system may report a
  // failed write only when the file is closed.
  const bool written = std::fwrite(g_buffer + skip, 1, wanted, g_outFile) == wanted;
  const int writeError = errno;
  const bool closed = std::fclose(g_outFile) == 0;
  const int closeError = errno;
  g_outFile = nullptr;
  if (!written || !closed) {
    std::fprintf(ErrorStream(), "cannot write %s: %s\n", name,
                 std::strerror(written ? closeError : writeError));
    return false;
  }
  return true;
}

CutResult CutCatalogued(const char* name, const CutEntry& entry) {
  const d88::SectorAddress start = RunStart(entry);
  return CutFile(name, start.track, start.c, start.h, start.r, kSetSizeCode, 0, entry.length);
}

}  // namespace

CutResult CutFile(const char* name, int32_t track, int32_t c, int32_t h, int32_t r, int32_t n,
                  int32_t skip, int32_t length) {
  // A request the transfer buffer cannot hold reads nothing.
  if (skip < 0 || length < 0 || length > kBufferSize - skip) {
    return CutResult::kNothingRead;
  }
  const int32_t wanted = skip + length;
  const int32_t count = g_image.ReadSectors(track, c, h, r, n, g_buffer, wanted);
  if (count == 0) {
    return CutResult::kNothingRead;
  }
  std::printf("cutting ... %s\n", name);
  // A run that broke off yields only the bytes found: what lies beyond them
  // in the buffer belongs to an earlier read, not to this file.
  const int32_t found = std::min(length, std::max(0, count - skip));
  if (found < length) {
    std::fprintf(ErrorStream(), "short run: %s holds %d of %d bytes\n", name, found, length);
  }
  if (!WriteOutput(name, skip, found)) {
    return CutResult::kOutputFailed;
  }
  return found < length ? CutResult::kShort : CutResult::kWritten;
}

bool ExtractDisk(int32_t n) {
  bool allWritten = true;
  char name[kOutputNameSize];
  CutEntry entry{};
  for (int32_t j = 0; CatalogueCut(n, j, name, entry); ++j) {
    // A failed cut does not end the walk: every other file is still cut.
    if (CutCatalogued(name, entry) == CutResult::kOutputFailed) {
      allWritten = false;
    }
  }
  return allWritten;
}
