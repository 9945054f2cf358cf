#include "checker/foreign.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kalmido {

namespace {

// A shown path in quotes; one of many quotes is cut short.
constexpr size_t kQuotedPathSize = 8192;

// Enough of the file's start to tell an archive or text from a disk header.
constexpr int32_t kProbeSize = 512;

struct Magic {
  ForeignKind kind;
  int32_t offset;
  const char* bytes;
  size_t length;
};

// '?' in bytes stands for any byte: LHA names its method between "-lh" and "-".
constexpr Magic kMagics[] = {
    {ForeignKind::kZip, 0, "PK\x03\x04", 4},
    {ForeignKind::kZip, 0, "PK\x05\x06", 4},
    {ForeignKind::kGzip, 0, "\x1F\x8B", 2},
    {ForeignKind::kSevenZip, 0, "7z\xBC\xAF\x27\x1C", 6},
    {ForeignKind::kLha, 2, "-lh?-", 5},
    {ForeignKind::kLha, 2, "-lz?-", 5},
    {ForeignKind::kElf, 0,
     "\x7F"
     "ELF",
     4},
};

struct RawFormat {
  int64_t bytes;
  const char* floppy;
};

// Raw dumps of common floppies: every sector in order, no header at all.
constexpr RawFormat kRawFormats[] = {
    {163840, "1D floppy (40 cylinders, 1 head, 16 sectors of 256 bytes)"},
    {327680, "2D floppy (40 cylinders, 2 heads, 16 sectors of 256 bytes)"},
    {368640, "360 KB floppy (40 cylinders, 2 heads, 9 sectors of 512 bytes)"},
    {655360, "2DD floppy (80 cylinders, 2 heads, 16 sectors of 256 bytes)"},
    {737280, "720 KB floppy (80 cylinders, 2 heads, 9 sectors of 512 bytes)"},
    {1228800, "1.2 MB floppy (80 cylinders, 2 heads, 15 sectors of 512 bytes)"},
    {1261568, "2HD floppy (77 cylinders, 2 heads, 8 sectors of 1024 bytes)"},
    {1474560, "1.44 MB floppy (80 cylinders, 2 heads, 18 sectors of 512 bytes)"},
};

struct ForeignText {
  ForeignKind kind;
  const char* key;
  const char* looksLike;  // null: nothing plain
  const char* advice;     // null: nothing to say
  const char* command;    // a printf format naming the image, then the entry; null: none
};

constexpr const char* kTakeOut = "take the image out first";
// The entry to take out where the archive does not say it plainly.
constexpr const char* kEntryPlaceholder = "NAME.d88";

constexpr ForeignText kForeignTexts[] = {
    {ForeignKind::kNone, nullptr, nullptr, nullptr, nullptr},
    {ForeignKind::kUnknown, "unknown", nullptr, nullptr, nullptr},
    {ForeignKind::kZip, "zip", "a zip archive", kTakeOut,
     "set -o pipefail; unzip -p %s %s | kalmido-info -"},
    {ForeignKind::kGzip, "gzip", "gzip-compressed data", "uncompress it first",
     "set -o pipefail; gzip -dc %s%s | kalmido-info -"},
    {ForeignKind::kSevenZip, "7z", "a 7z archive", kTakeOut,
     "set -o pipefail; 7z x -so %s %s | kalmido-info -"},
    {ForeignKind::kLha, "lha", "an LHA archive", kTakeOut,
     "set -o pipefail; lha pq %s %s | kalmido-info -"},
    {ForeignKind::kElf, "elf", "an executable program (ELF)", nullptr, nullptr},
    {ForeignKind::kText, "text", "text", nullptr, nullptr},
    {ForeignKind::kRawSectors, "raw-sectors", "a raw sector dump",
     "such a dump holds no D88 headers: convert it to a D88 image first", nullptr},
};

const ForeignText& TextOf(ForeignKind kind) {
  for (const ForeignText& text : kForeignTexts) {
    if (text.kind == kind) {
      return text;
    }
  }
  return kForeignTexts[0];
}

bool MatchesMagic(const Magic& magic, const uint8_t* bytes, int32_t count) {
  if (magic.offset > count || static_cast<int64_t>(magic.length) > count - magic.offset) {
    return false;
  }
  for (size_t i = 0; i < magic.length; ++i) {
    if (magic.bytes[i] != '?' &&
        bytes[static_cast<size_t>(magic.offset) + i] != static_cast<uint8_t>(magic.bytes[i])) {
      return false;
    }
  }
  return true;
}

// Printable ASCII with tabs and line ends, or bytes of 0x80 and up, which
// text in any of the usual encodings is made of: no NUL, no other control.
bool LooksLikeText(const uint8_t* bytes, int32_t count) {
  return count > 0 && std::all_of(bytes, bytes + count, [](uint8_t byte) {
           return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r';
         });
}

// The name of a zip's first entry: its length at offset 26 of the local
// header, the name at 30. Kept only when it fits and holds no byte a shell
// or a terminal could mistake.
constexpr int32_t kZipNameLengthOffset = 26;
constexpr int32_t kZipNameOffset = 30;

void ReadZipEntryName(const uint8_t* bytes, int32_t count, ForeignFacts& foreign) {
  if (count < kZipNameOffset) {
    return;
  }
  const int32_t length = d88::ReadLE16(bytes + kZipNameLengthOffset);
  if (length == 0 || length >= static_cast<int32_t>(sizeof foreign.firstEntry) ||
      length > count - kZipNameOffset) {
    return;
  }
  const uint8_t* name = bytes + kZipNameOffset;
  if (!std::all_of(name, name + length, [](uint8_t byte) { return byte > 0x20 && byte < 0x7F; })) {
    return;
  }
  std::memcpy(foreign.firstEntry, name, static_cast<size_t>(length));
  foreign.firstEntry[length] = '\0';
}

int32_t FindRawFormat(int64_t fileSize) {
  for (size_t i = 0; i < std::size(kRawFormats); ++i) {
    if (kRawFormats[i].bytes == fileSize) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace

void QuoteForShell(const char* path, char* quoted, size_t capacity) {
  constexpr const char* kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/-+,:@%";
  if (path[0] != '\0' && path[0] != '-' && std::strspn(path, kPlain) == std::strlen(path)) {
    std::snprintf(quoted, capacity, "%s", path);
    return;
  }
  size_t used = 0;
  auto put = [&](const char* piece) {
    const size_t length = std::strlen(piece);
    if (length < capacity - used) {
      std::memcpy(quoted + used, piece, length);
      used += length;
    }
  };
  put("'");
  for (const char* p = path; *p != '\0'; ++p) {
    const char single[2] = {*p, '\0'};
    put(*p == '\'' ? "'\\''" : single);
  }
  put("'");
  quoted[used] = '\0';
}

ForeignFacts ClassifyForeign(d88::D88Image& image, const ImageFacts& facts) {
  ForeignFacts foreign;
  const DiskFacts* end = facts.disks + facts.diskCount;
  // A disk taken by force says nothing of what the file is.
  const bool anyRecognised = std::any_of(facts.disks, end, [](const DiskFacts& disk) {
    return disk.recognisedAs != kNotRecognised && !disk.forced;
  });
  if (anyRecognised || facts.fileSize == 0) {
    return foreign;
  }
  // An archive's or a program's first bytes are no disk name, however its
  // other bytes happen to read as a header.
  uint8_t probe[kProbeSize];
  const int32_t count = image.ReadBytes(0, probe, kProbeSize);
  for (const Magic& magic : kMagics) {
    if (MatchesMagic(magic, probe, count)) {
      foreign.kind = magic.kind;
      if (magic.kind == ForeignKind::kZip) {
        ReadZipEntryName(probe, count, foreign);
      }
      return foreign;
    }
  }
  if (std::any_of(facts.disks, end, [](const DiskFacts& disk) { return disk.Plausible(); })) {
    return foreign;
  }
  foreign.kind = ForeignKind::kUnknown;
  foreign.rawFormat = FindRawFormat(facts.fileSize);
  if (foreign.rawFormat >= 0) {
    foreign.kind = ForeignKind::kRawSectors;
  } else if (LooksLikeText(probe, count)) {
    foreign.kind = ForeignKind::kText;
  } else if (facts.diskCount == 0) {
    // Too short for a disk header: its warning says so already.
    foreign.kind = ForeignKind::kNone;
  }
  return foreign;
}

void FormatForeign(const ForeignFacts& foreign, char* text, size_t capacity) {
  const ForeignText& words = TextOf(foreign.kind);
  if (words.looksLike == nullptr) {
    std::snprintf(text, capacity, "perhaps no D88 image: no disk header in it makes sense");
  } else if (foreign.kind == ForeignKind::kRawSectors) {
    std::snprintf(text, capacity, "not a D88 image: its size is that of %s of a %s",
                  words.looksLike, kRawFormats[foreign.rawFormat].floppy);
  } else {
    std::snprintf(text, capacity, "not a D88 image: it looks like %s", words.looksLike);
  }
}

void FormatForeignAdvice(const ForeignFacts& foreign, const char* path, ForeignAdvice& advice) {
  const ForeignText& words = TextOf(foreign.kind);
  std::snprintf(advice.words, sizeof advice.words, "%s",
                words.advice != nullptr ? words.advice : "");
  advice.command[0] = '\0';
  if (words.command != nullptr) {
    char quoted[kQuotedPathSize];
    QuoteForShell(path, quoted, sizeof quoted);
    // A gzip stream holds one file, not entries.
    char entry[sizeof foreign.firstEntry * 4 + 3] = {};
    if (foreign.kind != ForeignKind::kGzip) {
      QuoteForShell(foreign.firstEntry[0] != '\0' ? foreign.firstEntry : kEntryPlaceholder, entry,
                    sizeof entry);
    }
    std::snprintf(advice.command, sizeof advice.command, words.command, quoted, entry);
  }
}

const char* ForeignKey(ForeignKind kind) { return TextOf(kind).key; }

}  // namespace kalmido
