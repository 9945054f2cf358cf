#include "tool/info.h"

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tool/bootsector.h"
#include "tool/catalogue.h"
#include "tool/commandline.h"
#include "tool/globals.h"
#include "tool/recognition.h"

namespace {

constexpr const char* kDefaultProgramName = "kalmido-info";

constexpr const char* kHelp =
    "Shows what a D88 image holds. With IMAGE alone: every disk of the image,\n"
    "how its boot sector makes it a disk of the KALMIDO II set or not, and for\n"
    "a recognised disk whether each of its files is complete, partial or\n"
    "missing. With DISK, a disk's position in the image from 0: its present\n"
    "tracks and the sector identifiers C/H/R/N of each in stored order.\n";

struct MediaName {
  int32_t type;
  const char* name;
};

constexpr MediaName kMediaNames[] = {
    {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"},
};

constexpr int32_t kAsciiFirstPrintable = 0x20;
constexpr int32_t kAsciiDelete = 0x7F;
constexpr int32_t kAsciiEnd = 0x80;

// A CP932 byte that begins a two-byte character.
bool IsLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void PrintEscaped(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::printf("\\x%02X", bytes[i]);
  }
}

// iconv_open reports failure as (iconv_t)-1.
bool IsConverter(iconv_t converter) { return converter != reinterpret_cast<iconv_t>(-1); }

// Converts one CP932 character to UTF-8 on stdout; false when it is none.
bool PrintConverted(iconv_t converter, const uint8_t* bytes, size_t count) {
  if (!IsConverter(converter)) {
    return false;
  }
  char in[2];
  std::memcpy(in, bytes, count);
  char out[8];
  char* inPointer = in;
  char* outPointer = out;
  size_t inLeft = count;
  size_t outLeft = sizeof out;
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
    return false;
  }
  std::fwrite(out, 1, static_cast<size_t>(outPointer - out), stdout);
  return true;
}

// Disk names are often Shift-JIS: shown in UTF-8 where the C library can
// convert them, as byte escapes where it cannot, and quoted.
void PrintDiskName(const char* name) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const size_t length = std::strlen(name);
  std::putchar('"');
  for (size_t i = 0; i < length;) {
    const uint8_t byte = bytes[i];
    const size_t count = IsLeadByte(byte) && i + 1 < length ? 2 : 1;
    if (byte >= kAsciiFirstPrintable && byte < kAsciiDelete && byte != '"' && byte != '\\') {
      std::putchar(byte);
    } else if (byte < kAsciiEnd || !PrintConverted(converter, bytes + i, count)) {
      PrintEscaped(bytes + i, count);
    }
    i += count;
  }
  std::putchar('"');
  if (IsConverter(converter)) {
    iconv_close(converter);
  }
}

const char* PluralEnding(int32_t count) { return count == 1 ? "" : "s"; }

const char* MediaTypeName(int32_t type) {
  for (const MediaName& media : kMediaNames) {
    if (media.type == type) {
      return media.name;
    }
  }
  return nullptr;
}

// Tracks that hold at least one record the reader can list.
int32_t CountPresentTracks() {
  uint8_t firstId[d88::kSectorIdSize];
  int32_t present = 0;
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    if (g_image.ReadSectorIds(track, firstId, d88::kSectorIdSize) > 0) {
      ++present;
    }
  }
  return present;
}

void PrintDiskHeader(int32_t index) {
  std::printf("disk %d at offset %d: size %d, media 0x%02X", index, g_image.GetDiskOffset(),
              g_image.GetDiskSize(), g_image.GetMediaType());
  const char* media = MediaTypeName(g_image.GetMediaType());
  if (media != nullptr) {
    std::printf(" (%s)", media);
  }
  std::printf(", name ");
  PrintDiskName(g_image.GetDiskName());
  const int32_t tracks = CountPresentTracks();
  std::printf(", %d present track%s\n", tracks, PluralEnding(tracks));
}

// What the boot sector holds and which disk of the set that makes it.
int32_t PrintBootVerdict(int32_t bootBytes) {
  std::printf("  boot sector: ");
  if (bootBytes == 0) {
    std::printf("missing");
  } else if (bootBytes < kBootSectorSize) {
    std::printf("short, %d of %d bytes", bootBytes, kBootSectorSize);
  } else if (HasSystemSignature(g_buffer)) {
    std::printf("signature \"%.*s\"", kSignatureSize,
                reinterpret_cast<const char*>(kSystemSignature));
  } else {
    std::printf("sum 0x%04X", SectorSum(g_buffer));
  }
  const int32_t disk = RecogniseDisk(g_buffer, bootBytes, kAutomatic);
  if (disk == kNotRecognised) {
    std::printf(": not recognised\n");
  } else {
    std::printf(": disk %d of the set\n", disk);
  }
  return disk;
}

// The address of the first sector that a run which delivered `count` bytes
// could not read.
d88::SectorAddress FailedSector(const CutEntry& entry, int32_t count) {
  d88::SectorAddress at = RunStart(entry);
  for (int32_t done = 0; done < count; done += kSetSectorSize) {
    at = d88::NextSectorAddress(at, kFirstSector, kLastSector);
  }
  return at;
}

void PrintFileState(const char* name, const CutEntry& entry) {
  const d88::SectorAddress start = RunStart(entry);
  const int32_t count = g_image.ReadSectors(start.track, start.c, start.h, start.r, kSetSizeCode,
                                            g_buffer, entry.length);
  if (count == entry.length) {
    std::printf("  %-6s  complete  %d bytes\n", name, entry.length);
    return;
  }
  if (count == 0) {
    std::printf("  %-6s  missing   ", name);
  } else {
    std::printf("  %-6s  partial   %d of %d bytes, ", name, count, entry.length);
  }
  const d88::SectorAddress failed = FailedSector(entry, count);
  std::printf("track %d C %d H %d R %d unreadable\n", failed.track, failed.c, failed.h, failed.r);
}

void PrintDisk(int32_t index) {
  const int32_t bootBytes = LoadDisk(index);
  PrintDiskHeader(index);
  const int32_t disk = PrintBootVerdict(bootBytes);
  char name[kOutputNameSize];
  CutEntry entry{};
  for (int32_t j = 0; CatalogueCut(disk, j, name, entry); ++j) {
    PrintFileState(name, entry);
  }
}

// Identifiers of one track in stored order, with the records whose C or H
// differ from the track's position and repeats of an earlier record marked.
constexpr int32_t kMaxListed = kBufferSize / d88::kSectorIdSize;
bool g_repeated[kMaxListed];

const uint8_t* ListedId(int32_t k) {
  return g_buffer + static_cast<ptrdiff_t>(k) * d88::kSectorIdSize;
}

uint32_t IdAt(int32_t k) {
  const uint8_t* id = ListedId(k);
  return static_cast<uint32_t>(id[0]) << 24 | static_cast<uint32_t>(id[1]) << 16 |
         static_cast<uint32_t>(id[2]) << 8 | id[3];
}

// Marks every record whose identifiers an earlier record of the track
// already carries. Sorting (identifier, position) pairs keeps it
// O(n log n) for tracks of tens of thousands of records.
void MarkRepeats(int32_t records) {
  static uint64_t keyed[kMaxListed];
  for (int32_t k = 0; k < records; ++k) {
    keyed[k] = static_cast<uint64_t>(IdAt(k)) << 32 | static_cast<uint32_t>(k);
    g_repeated[k] = false;
  }
  std::sort(keyed, keyed + records);
  for (int32_t i = 1; i < records; ++i) {
    if (keyed[i] >> 32 == keyed[i - 1] >> 32) {
      g_repeated[keyed[i] & 0xFFFFFFFFU] = true;
    }
  }
}

void PrintTrack(int32_t track, int32_t records) {
  const int32_t c = track / 2;
  const int32_t h = track % 2;
  std::printf("track %3d  C %2d H %d  %d record%s:", track, c, h, records, PluralEnding(records));
  MarkRepeats(records);
  for (int32_t k = 0; k < records; ++k) {
    const uint8_t* id = ListedId(k);
    std::printf(" %d/%d/%d/%d%s%s", id[0], id[1], id[2], id[3], id[0] != c || id[1] != h ? "*" : "",
                g_repeated[k] ? "+" : "");
  }
  std::printf("\n");
}

void PrintTracks(int32_t index) {
  LoadDisk(index);
  const int32_t tracks = CountPresentTracks();
  std::printf("disk %d: %d present track%s; identifiers C/H/R/N in stored order,\n", index, tracks,
              PluralEnding(tracks));
  std::printf("* marks a C or H other than the track's, + a repeat of an earlier record\n");
  for (int32_t track = 0; track < d88::kTrackCount; ++track) {
    const int32_t bytes = g_image.ReadSectorIds(track, g_buffer, kBufferSize);
    if (bytes > 0) {
      PrintTrack(track, bytes / d88::kSectorIdSize);
    }
  }
}

int PrintUsage(const char* programName, std::FILE* stream, int status) {
  std::fprintf(stream, "Usage: %s IMAGE [DISK]\n", programName);
  if (stream == stdout) {
    std::fputs(kHelp, stream);
  }
  return status;
}

// A disk position: decimal digits only, below the disk count.
bool ParseDiskPosition(const char* text, int32_t count, int32_t& index) {
  if (*text == '\0') {
    return false;
  }
  index = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || index >= count) {
      return false;
    }
    index = index * 10 + (*p - '0');
  }
  return index < count;
}

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

}  // namespace

int RunInfo(int argc, const char* const* argv) {
  const char* programName = argc > 0 && argv[0] != nullptr ? argv[0] : kDefaultProgramName;
  if (argc >= 2 && IsHelp(argv[1])) {
    return PrintUsage(programName, stdout, kExitSuccess);
  }
  if (argc < 2 || argc > 3) {
    return PrintUsage(programName, stderr, kExitCannotStart);
  }
  if (!g_image.Open(argv[1])) {
    std::fprintf(stderr, "%s: cannot open %s\n", programName, argv[1]);
    return kExitCannotStart;
  }
  const int32_t count = g_image.GetDiskCount();
  if (argc == 3) {
    int32_t index = 0;
    if (!ParseDiskPosition(argv[2], count, index)) {
      std::fprintf(stderr, "%s: no disk %s in %s, which holds %d\n", programName, argv[2], argv[1],
                   count);
      return kExitCannotStart;
    }
    PrintTracks(index);
    return kExitSuccess;
  }
  std::printf("%s: %d disk%s\n", argv[1], count, PluralEnding(count));
  for (int32_t index = 0; index < count; ++index) {
    PrintDisk(index);
  }
  return kExitSuccess;
}
