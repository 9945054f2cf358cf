#include "survey/foreign.h"
#include "report/shellword.h"

#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "console/commandline.h"
#include "console/shownpath.h"
#include "report/textline.h"

namespace kalmido {

namespace {

// Enough of the file's start to tell an archive or text from a disk header.
constexpr int32_t kProbeSize = 512;

// A further test of a signature's bytes: the file's start and its size.
using MagicCheck = bool (*)(const uint8_t* bytes, int32_t count, int64_t fileSize);

struct Magic {
  ForeignKind kind;
  int32_t offset;
  const char* bytes;
  size_t length;
  MagicCheck check;  // null: the bytes alone tell
};

// A TeleDisk header ends in a CRC of its first ten bytes (polynomial
// 0xA097, no reflection), which a D88 disk name of "TD" never matches.
constexpr int32_t kTeleDiskCrcOffset = 10;
constexpr uint16_t kTeleDiskPolynomial = 0xA097;
constexpr uint16_t kCrcTopBit = 0x8000;
constexpr int kBitsPerByte = 8;

bool TeleDiskCrcHolds(const uint8_t* bytes, int32_t count, int64_t) {
  if (count < kTeleDiskCrcOffset + 2) {
    return false;
  }
  uint16_t crc = 0;
  for (int32_t i = 0; i < kTeleDiskCrcOffset; ++i) {
    crc = static_cast<uint16_t>(crc ^ (bytes[i] << kBitsPerByte));
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      crc = static_cast<uint16_t>((crc & kCrcTopBit) != 0 ? (crc << 1) ^ kTeleDiskPolynomial
                                                          : crc << 1);
    }
  }
  return crc == d88::ReadLE16(bytes + kTeleDiskCrcOffset);
}

// An FDI image of the same machines: a header of 4,096 bytes that says so
// at offset 8, then as many bytes of sectors as offset 12 says.
constexpr int32_t kFdiHeaderSizeOffset = 8;
constexpr int32_t kFdiDataSizeOffset = 12;
constexpr uint32_t kFdiHeaderSize = 4096;

bool FdiSizesHold(const uint8_t* bytes, int32_t count, int64_t fileSize) {
  return count >= kFdiDataSizeOffset + 4 &&
         d88::ReadLE32(bytes + kFdiHeaderSizeOffset) == kFdiHeaderSize &&
         int64_t{kFdiHeaderSize} + d88::ReadLE32(bytes + kFdiDataSizeOffset) == fileSize;
}

// '?' in bytes stands for any byte: LHA names its method between "-lh" and
// "-", bzip2 its block size after "BZh". A signature made only of
// printable characters could be the start of a disk's name, and counts
// only where no disk of the file makes sense; any other wins over a
// header that reads as a disk's by chance.
constexpr Magic kMagics[] = {
    {ForeignKind::kZip, 0, "PK\x03\x04", 4, nullptr},
    {ForeignKind::kEmptyZip, 0, "PK\x05\x06", 4, nullptr},
    {ForeignKind::kGzip, 0, "\x1F\x8B", 2, nullptr},
    {ForeignKind::kSevenZip, 0, "7z\xBC\xAF\x27\x1C", 6, nullptr},
    {ForeignKind::kLha, 2, "-lh?-", 5, nullptr},
    {ForeignKind::kLha, 2, "-lz?-", 5, nullptr},
    {ForeignKind::kRar, 0, "Rar!\x1A\x07", 6, nullptr},
    {ForeignKind::kBzip2, 0, "BZh?1AY&SY", 10, nullptr},
    {ForeignKind::kXz, 0,
     "\xFD"
     "7zXZ\x00",
     6, nullptr},
    {ForeignKind::kZstd, 0, "\x28\xB5\x2F\xFD", 4, nullptr},
    {ForeignKind::kElf, 0,
     "\x7F"
     "ELF",
     4, nullptr},
    {ForeignKind::kPng, 0, "\x89PNG\r\n\x1A\n", 8, nullptr},
    {ForeignKind::kJpeg, 0, "\xFF\xD8\xFF", 3, nullptr},
    {ForeignKind::kGif, 0, "GIF87a", 6, nullptr},
    {ForeignKind::kGif, 0, "GIF89a", 6, nullptr},
    {ForeignKind::kPdf, 0, "%PDF-", 5, nullptr},
    {ForeignKind::kScp, 0, "SCP", 3, nullptr},
    {ForeignKind::kHfe, 0, "HXCPICFE", 8, nullptr},
    {ForeignKind::kHfe, 0, "HXCHFEV3", 8, nullptr},
    {ForeignKind::kKryoFlux, 0, "\x0D\x04??host_date=", 14, nullptr},
    {ForeignKind::kKryoFlux, 0, "\x0D\x04??name=KryoFlux", 17, nullptr},
    {ForeignKind::kIpf, 0, "CAPS", 4, nullptr},
    {ForeignKind::kImd, 0, "IMD ", 4, nullptr},
    {ForeignKind::kTeleDisk, 0, "TD", 2, TeleDiskCrcHolds},
    {ForeignKind::kTeleDisk, 0, "td", 2, TeleDiskCrcHolds},
    {ForeignKind::kCpcDsk, 0, "MV - CPC", 8, nullptr},
    {ForeignKind::kCpcDsk, 0, "EXTENDED CPC DSK", 16, nullptr},
    {ForeignKind::kNfd, 0, "T98FDDIMAGE", 11, nullptr},
    {ForeignKind::kFdi, 0, "\0\0\0\0", 4, FdiSizesHold},
};

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;

// A byte of ASCII that shows as itself: no control, no DEL.
bool IsPrintableAscii(uint8_t byte) { return byte >= kFirstPrintable && byte < kDelete; }

// Every byte of the signature could stand in a disk's name.
bool Printable(const Magic& magic) {
  return std::all_of(magic.bytes, magic.bytes + magic.length,
                     [](char c) { return IsPrintableAscii(static_cast<uint8_t>(c)); });
}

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
    {1261568, "2HD floppy (an HDM image: 77 cylinders, 2 heads, 8 sectors of 1024 bytes)"},
    {1474560, "1.44 MB floppy (80 cylinders, 2 heads, 18 sectors of 512 bytes)"},
};

struct ForeignText {
  ForeignKind kind;
  const char* key;
  const char* looksLike;  // null: nothing plain
  const char* advice;     // null: nothing to say
  // The command that writes the image to standard output, before the
  // file's name and, for an archive, the entries to take out; null: none.
  const char* extract;
  // The command that takes the entries out into a folder, before the
  // folder's name; null where the entries are not known.
  const char* toFolder;
};

constexpr const char* kTakeOut = "take the image out first";
constexpr const char* kUncompress = "uncompress it first";
constexpr const char* kNoDisk = "it holds no disk: look for the D88 image itself";
constexpr const char* kDecodeFlux =
    "a flux capture holds no sectors yet: decode it into a D88 image first";
constexpr const char* kConvert = "convert it to a D88 image first";
// The entry to take out where the archive does not say it plainly, and
// the file to keep an archive in that came on standard input.
constexpr const char* kEntryPlaceholder = "NAME.d88";
constexpr const char* kArchivePlaceholder = "ARCHIVE";

// An archive's command names the entries to take out after the file; a
// compressed stream holds one file, unnamed. Only a zip's entries are read.
constexpr ForeignText kForeignTexts[] = {
    {ForeignKind::kNone, nullptr, nullptr, nullptr, nullptr, nullptr},
    {ForeignKind::kUnknown, "unknown", nullptr, nullptr, nullptr, nullptr},
    {ForeignKind::kZip, "zip", "a zip archive", kTakeOut, "unzip -p", "unzip -q -o -d"},
    {ForeignKind::kEmptyZip, "empty-zip", "an empty zip archive",
     "it holds no file, so no image either", nullptr, nullptr},
    {ForeignKind::kGzip, "gzip", "gzip-compressed data", kUncompress, "gzip -dc", nullptr},
    {ForeignKind::kSevenZip, "7z", "a 7z archive", kTakeOut, "7z x -so", nullptr},
    {ForeignKind::kLha, "lha", "an LHA archive", kTakeOut, "lha pq", nullptr},
    {ForeignKind::kRar, "rar", "a RAR archive", kTakeOut, "unrar p -inul", nullptr},
    {ForeignKind::kBzip2, "bzip2", "bzip2-compressed data", kUncompress, "bzip2 -dc", nullptr},
    {ForeignKind::kXz, "xz", "xz-compressed data", kUncompress, "xz -dc", nullptr},
    {ForeignKind::kZstd, "zstd", "zstd-compressed data", kUncompress, "zstd -dc", nullptr},
    {ForeignKind::kElf, "elf", "an executable program (ELF)", nullptr, nullptr, nullptr},
    {ForeignKind::kPng, "png", "a PNG picture", kNoDisk, nullptr, nullptr},
    {ForeignKind::kJpeg, "jpeg", "a JPEG picture", kNoDisk, nullptr, nullptr},
    {ForeignKind::kGif, "gif", "a GIF picture", kNoDisk, nullptr, nullptr},
    {ForeignKind::kPdf, "pdf", "a PDF document", kNoDisk, nullptr, nullptr},
    {ForeignKind::kText, "text", "text", nullptr, nullptr, nullptr},
    {ForeignKind::kScp, "scp", "a flux capture (SCP)", kDecodeFlux, nullptr, nullptr},
    {ForeignKind::kHfe, "hfe", "a flux capture (HFE)", kDecodeFlux, nullptr, nullptr},
    {ForeignKind::kKryoFlux, "kryoflux", "a flux capture (KryoFlux stream)", kDecodeFlux, nullptr,
     nullptr},
    {ForeignKind::kIpf, "ipf", "a flux capture (IPF)", kDecodeFlux, nullptr, nullptr},
    {ForeignKind::kImd, "imd", "a sector image of another format (IMD)", kConvert, nullptr,
     nullptr},
    {ForeignKind::kTeleDisk, "td0", "a sector image of another format (TeleDisk, TD0)", kConvert,
     nullptr, nullptr},
    {ForeignKind::kCpcDsk, "dsk", "a sector image of another format (DSK or EDSK)", kConvert,
     nullptr, nullptr},
    {ForeignKind::kNfd, "nfd", "an emulator's image of another format (NFD)", kConvert, nullptr,
     nullptr},
    {ForeignKind::kFdi, "fdi", "an emulator's image of another format (FDI)", kConvert, nullptr,
     nullptr},
    {ForeignKind::kRawSectors, "raw-sectors", "a raw sector dump",
     "such a dump holds no D88 headers: convert it to a D88 image first", nullptr, nullptr},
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

// A zip's central directory, found from the end record that closes the
// file (one without an archive comment, as tools write them).
constexpr int32_t kEndRecordSize = 22;
constexpr int32_t kEndEntriesOffset = 10;
constexpr int32_t kEndDirectoryOffset = 16;
constexpr int32_t kCentralHeaderSize = 46;
constexpr int32_t kCentralNameLengthOffset = 28;
constexpr int32_t kCentralExtraLengthOffset = 30;
constexpr int32_t kCentralCommentLengthOffset = 32;
constexpr uint8_t kEndSignature[] = {'P', 'K', 5, 6};
constexpr uint8_t kCentralSignature[] = {'P', 'K', 1, 2};
// A longer name is not listed: the entries are then not named at all.
constexpr int32_t kLongestEntryName = 512;

// The names under which images the tools read are kept: D88 images, and
// the captures of a floppy that they decode.
constexpr const char* kImageExtensions[] = {".d88", ".d77", ".d68", ".d98", ".88d",
                                            ".98d", ".d8u", ".scp", ".hfe"};

// The local headers that begin each entry's data, for a zip whose end is
// not known (a pipe): the entry's flags, the size of its data, the name.
constexpr int32_t kLocalHeaderSize = 30;
constexpr int32_t kLocalFlagsOffset = 6;
constexpr int32_t kLocalDataSizeOffset = 18;
constexpr int32_t kLocalNameLengthOffset = 26;
constexpr int32_t kLocalExtraLengthOffset = 28;
constexpr uint16_t kSizesAfterData = 0x0008;  // the sizes follow the data: no header follows known
constexpr uint8_t kLocalSignature[] = {'P', 'K', 3, 4};

bool IsFolder(const char* name, int32_t length) { return length > 0 && name[length - 1] == '/'; }

// Calls visit(name, length) for each entry from the local header at the
// file's start on, as far as one follows another; false where an entry's
// data size is not given before its data, so the next cannot be found.
template <typename Visit>
bool ForEachLocalEntry(d88::D88Image& image, Visit visit) {
  uint8_t record[kLocalHeaderSize + kLongestEntryName];
  int64_t at = 0;
  while (at <= d88::kMaxOffset - kLocalHeaderSize &&
         image.ReadBytes(static_cast<int32_t>(at), record, kLocalHeaderSize) == kLocalHeaderSize &&
         std::equal(std::begin(kLocalSignature), std::end(kLocalSignature), record)) {
    const int32_t length = d88::ReadLE16(record + kLocalNameLengthOffset);
    const int64_t next = at + kLocalHeaderSize + length +
                         d88::ReadLE16(record + kLocalExtraLengthOffset) +
                         d88::ReadLE32(record + kLocalDataSizeOffset);
    if ((d88::ReadLE16(record + kLocalFlagsOffset) & kSizesAfterData) != 0 ||
        length > kLongestEntryName ||
        image.ReadBytes(static_cast<int32_t>(at + kLocalHeaderSize), record, length) != length) {
      return false;
    }
    const auto* name = reinterpret_cast<const char*>(record);
    if (!IsFolder(name, length)) {
      visit(name, static_cast<size_t>(length));
    }
    at = next;
  }
  return true;
}

// Calls visit(name, length) for each entry of the zip but its folders, in
// the zip's order, from its central directory; false when the directory
// cannot be read whole (the file's end is not known, or it holds no end
// record there).
template <typename Visit>
bool ForEachCentralEntry(d88::D88Image& image, Visit visit) {
  const int64_t size = image.GetFileSize();
  uint8_t record[kCentralHeaderSize + kLongestEntryName];
  if (!image.FindFileEnd(0).sizeKnown || size < kEndRecordSize || size > d88::kMaxOffset ||
      image.ReadBytes(static_cast<int32_t>(size - kEndRecordSize), record, kEndRecordSize) !=
          kEndRecordSize ||
      !std::equal(std::begin(kEndSignature), std::end(kEndSignature), record)) {
    return false;
  }
  const int32_t entries = d88::ReadLE16(record + kEndEntriesOffset);
  int64_t at = d88::ReadLE32(record + kEndDirectoryOffset);
  for (int32_t e = 0; e < entries; ++e) {
    if (at > size - kCentralHeaderSize ||
        image.ReadBytes(static_cast<int32_t>(at), record, kCentralHeaderSize) !=
            kCentralHeaderSize ||
        !std::equal(std::begin(kCentralSignature), std::end(kCentralSignature), record)) {
      return false;
    }
    const int32_t length = d88::ReadLE16(record + kCentralNameLengthOffset);
    if (length > kLongestEntryName ||
        image.ReadBytes(static_cast<int32_t>(at + kCentralHeaderSize), record, length) != length) {
      return false;
    }
    const auto* name = reinterpret_cast<const char*>(record);
    if (!IsFolder(name, length)) {
      visit(name, static_cast<size_t>(length));
    }
    at += kCentralHeaderSize + length + d88::ReadLE16(record + kCentralExtraLengthOffset) +
          d88::ReadLE16(record + kCentralCommentLengthOffset);
  }
  return true;
}

// The entries named as images, or all of them when none is, into
// foreign.entries; none where the directory cannot be read or its names
// do not fit. The entries come from the zip's directory, or from its local
// headers where the directory cannot be read whole.
void ReadZipEntries(d88::D88Image& image, ForeignFacts& foreign) {
  bool anyImage = false;
  const auto note = [&](const char* name, size_t length) {
    anyImage = anyImage || NamedAsImage(name, length);
  };
  const bool central = ForEachCentralEntry(image, note);
  if (!central) {
    anyImage = false;  // a directory read in part names nothing
    if (!ForEachLocalEntry(image, note)) {
      return;
    }
  }
  size_t used = 0;
  int32_t count = 0;
  bool fits = true;
  const auto keep = [&](const char* name, size_t length) {
    if (anyImage && !NamedAsImage(name, length)) {
      return;
    }
    // A NUL inside a name would end it early: such a name cannot be given.
    fits =
        fits && length < sizeof foreign.entries - used && std::memchr(name, 0, length) == nullptr;
    if (fits) {
      std::memcpy(foreign.entries + used, name, length);
      foreign.entries[used + length] = '\0';
      used += length + 1;
      ++count;
    }
  };
  if (central) {
    ForEachCentralEntry(image, keep);
  } else {
    ForEachLocalEntry(image, keep);
  }
  foreign.entryCount = fits ? count : 0;
  foreign.entriesAreImages = anyImage;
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

const char* ImageExtension(int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < std::size(kImageExtensions) ? kImageExtensions[i]
                                                                        : nullptr;
}

bool NamedAsImage(const char* name, size_t length) {
  return std::any_of(
      std::begin(kImageExtensions), std::end(kImageExtensions), [&](const char* extension) {
        const size_t size = std::strlen(extension);
        return length > size && strncasecmp(name + length - size, extension, size) == 0;
      });
}

namespace {

constexpr const char* kInfoTool = "kalmido-info";

// The words that hand the images to the tool.
void AddTool(TextLine& line, AdvisedTool tool) {
  if (tool == AdvisedTool::kMerge) {
    line.Add("%s -o %s", kMergeTool, kMergedName);
  } else {
    line.Add("%s", kInfoTool);
  }
}

// Appends " WORD", text as one shell word; false where it does not fit whole.
bool AddWord(TextLine& line, const char* text) {
  char quoted[kQuotedPathSize];
  const bool whole = QuoteForShell(text, quoted, sizeof quoted);
  line.Add(" %s", quoted);
  return whole && line.Whole();
}

// unzip takes the names after the zip's as patterns: '*', '?', '[' and
// '\' stand for themselves only escaped.
bool EscapeForUnzip(const char* name, char* escaped, size_t capacity) {
  TextLine line(escaped, capacity);
  for (const char* p = name; *p != '\0'; ++p) {
    line.Add("%s%c", std::strchr("*?[\\", *p) != nullptr ? "\\" : "", *p);
  }
  return line.Whole();
}

// Appends the zip's entries as words for unzip, or, under folder, as the
// paths unzip writes them to; the placeholder where they are not known.
bool AddEntries(TextLine& line, const ForeignFacts& foreign, const char* folder) {
  if (foreign.entryCount == 0) {
    return AddWord(line, kEntryPlaceholder);
  }
  bool whole = true;
  const char* name = foreign.entries;
  for (int32_t e = 0; e < foreign.entryCount && whole; ++e, name += std::strlen(name) + 1) {
    char word[kLongestPath];
    if (folder == nullptr) {
      whole = EscapeForUnzip(name, word, sizeof word);
    } else {
      TextLine path(word, sizeof word);
      path.Add("%s/%s", folder, name);
      whole = path.Whole();
    }
    whole = whole && AddWord(line, word);
  }
  return whole;
}

// unzip writes an entry whose name climbs out of a folder ("../a.d88")
// elsewhere than its name says.
bool ClimbsOut(const char* name) {
  constexpr const char* kParent = "..";
  constexpr size_t kParentLength = 2;
  for (const char* part = name; *part != '\0';) {
    const size_t length = std::strcspn(part, "/");
    if (length == kParentLength && std::strncmp(part, kParent, kParentLength) == 0) {
      return true;
    }
    part += length;
    part += std::strspn(part, "/");
  }
  return false;
}

bool AnyClimbsOut(const ForeignFacts& foreign) {
  const char* name = foreign.entries;
  for (int32_t e = 0; e < foreign.entryCount; ++e, name += std::strlen(name) + 1) {
    if (ClimbsOut(name)) {
      return true;
    }
  }
  return false;
}

// The folder that a zip's images are taken out into, in the current
// folder: the zip's name without its folders and its extension, "dumps"
// for "old/dumps.zip". A name with no extension to drop (the zip itself
// stands there), or one left empty, "." or "..", beginning with "-" (an
// option to mkdir) or the merged image's takes kUnzippedFolder instead.
constexpr const char* kUnzippedFolder = "unzipped";

void ZipFolder(const char* path, char* folder, size_t capacity) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const char* dot = std::strrchr(name, '.');
  const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : 0;
  TextLine line(folder, capacity);
  line.Add("%.*s", static_cast<int>(std::min(length, capacity)), name);
  if (length == 0 || !line.Whole() || std::strcmp(folder, ".") == 0 ||
      std::strcmp(folder, "..") == 0 || folder[0] == '-' || std::strcmp(folder, kMergedName) == 0) {
    TextLine(folder, capacity).Add("%s", kUnzippedFolder);
  }
}

// "set -o pipefail; unzip -p ZIP NAME.d88 | kalmido-info -": the image on
// standard input, the tool failing where the command before it fails.
bool AddPipe(TextLine& line, const ForeignText& words, const ForeignFacts& foreign,
             const char* path, AdvisedTool tool) {
  line.Add("set -o pipefail; %s", words.extract);
  const bool whole =
      AddWord(line, path) && (words.advice != kTakeOut || AddEntries(line, foreign, nullptr));
  line.Add(" | ");
  AddTool(line, tool);
  line.Add(" -");
  return whole;
}

// "mkdir -p F && unzip -q -o -d F ZIP A B && kalmido-info F/A F/B": each
// image a file of its own, so that the tool compares them as dumps, where
// the pipe would hand it one image of all their disks.
bool AddToFolder(TextLine& line, const ForeignText& words, const ForeignFacts& foreign,
                 const char* path, AdvisedTool tool) {
  char folder[kLongestPath];
  ZipFolder(path, folder, sizeof folder);
  line.Add("mkdir -p");
  bool whole = AddWord(line, folder);
  line.Add(" && %s", words.toFolder);
  whole =
      whole && AddWord(line, folder) && AddWord(line, path) && AddEntries(line, foreign, nullptr);
  line.Add(" && ");
  AddTool(line, tool);
  return whole && AddEntries(line, foreign, folder);
}

// What the file's first bytes show, where its disks leave it open: a
// signature any disk name could begin with only where no disk makes sense.
ForeignKind MatchSignatures(const uint8_t* probe, int32_t count, int64_t fileSize,
                            bool plausibleDisk) {
  for (const Magic& magic : kMagics) {
    if ((!plausibleDisk || !Printable(magic)) && MatchesMagic(magic, probe, count) &&
        (magic.check == nullptr || magic.check(probe, count, fileSize))) {
      return magic.kind;
    }
  }
  return ForeignKind::kNone;
}

}  // namespace

ForeignFacts ClassifyForeign(d88::D88Image& image, const ImageFacts& facts) {
  ForeignFacts foreign;
  const DiskFacts* end = facts.disks.Begin() + facts.diskCount;
  // A disk taken by force says nothing of what the file is. A disk found
  // past a broken header may lie stored inside an archive: it makes the
  // file's bytes plausible, no more.
  const auto recognised = [](const DiskFacts& disk) {
    return disk.recognisedAs != kNotRecognised && !disk.forced;
  };
  const auto plausible = [](const DiskFacts& disk) { return disk.Plausible(); };
  if (std::any_of(facts.disks.Begin(), end, recognised) || facts.fileSize == 0) {
    return foreign;
  }
  const bool plausibleDisk =
      std::any_of(facts.disks.Begin(), end, plausible) || facts.foundCount > 0;
  uint8_t probe[kProbeSize];
  const int32_t count = image.ReadBytes(0, probe, kProbeSize);
  foreign.kind = MatchSignatures(probe, count, facts.fileSize, plausibleDisk);
  if (foreign.kind == ForeignKind::kZip) {
    ReadZipEntries(image, foreign);
  }
  if (foreign.kind != ForeignKind::kNone || plausibleDisk) {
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

void FormatForeignAdvice(const ForeignFacts& foreign, const char* path, AdvisedTool tool,
                         ForeignAdvice& advice) {
  const ForeignText& words = TextOf(foreign.kind);
  const bool noImageNamed = foreign.entryCount > 0 && !foreign.entriesAreImages;
  // An archive's tool reads a file, not a pipe: one that came on
  // standard input is kept in a file first, and the command names that.
  const bool keepFirst = words.advice == kTakeOut && std::strcmp(path, kStandardInputName) == 0;
  TextLine line(advice.words, sizeof advice.words);
  if (keepFirst) {
    line.Add("keep it in a file (%s below), then ", kArchivePlaceholder);
  }
  if (noImageNamed) {
    line.Add("no entry is named as a D88 image; ");
  }
  if (words.advice != nullptr) {
    line.Add("%s", words.advice);
  }
  advice.command[0] = '\0';
  if (words.extract == nullptr) {
    return;
  }
  const char* file = keepFirst ? kArchivePlaceholder : path;
  const bool toFolder = words.toFolder != nullptr && foreign.entryCount > 1;
  if (toFolder && AnyClimbsOut(foreign)) {
    return;
  }
  TextLine command(advice.command, sizeof advice.command);
  const bool whole = toFolder ? AddToFolder(command, words, foreign, file, tool)
                              : AddPipe(command, words, foreign, file, tool);
  // A command cut short would do something else.
  if (!whole || !command.Whole()) {
    advice.command[0] = '\0';
  }
}

const char* ForeignKey(ForeignKind kind) { return TextOf(kind).key; }

}  // namespace kalmido
