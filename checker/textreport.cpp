#include "checker/textreport.h"

#include <algorithm>
#include <cstddef>

#include "checker/diskmap.h"
#include "console/diskname.h"
#include "console/messages.h"
#include "set/diskpreparation.h"
#include "set/recognition.h"

namespace kalmido {

namespace {

struct MediaName {
  int32_t type;
  const char* name;
};

constexpr MediaName kMediaNames[] = {
    {0x00, "2D"}, {0x10, "2DD"}, {0x20, "2HD"}, {0x30, "1D"}, {0x40, "1DD"},
};

const char* PluralEnding(int32_t count) { return count == 1 ? "" : "s"; }

// "IMAGE: N disks", the report's first line.
void WriteImageLine(ReportWriter& out, const char* imagePath, int32_t diskCount) {
  out.Print("%s: %d disk%s\n", imagePath, diskCount, PluralEnding(diskCount));
}

// "size N", with the stored value where the reader holds it elsewhere.
void WriteDiskSize(ReportWriter& out, const DiskFacts& facts) {
  out.Print("size %u", facts.storedSize);
  if (static_cast<int64_t>(facts.storedSize) != facts.size) {
    out.Print(" (read as %d)", facts.size);
  }
}

// "N present tracks", and the entries of the track table when some of
// them list no record.
void WritePresentTracks(ReportWriter& out, const TrackSurvey& tracks) {
  out.Print("%d present track%s", tracks.presentTracks, PluralEnding(tracks.presentTracks));
  if (tracks.tableEntries != tracks.presentTracks) {
    out.Print(" of %d in the track table", tracks.tableEntries);
  }
}

void WriteDiskHeader(ReportWriter& out, const DiskFacts& facts) {
  out.Print("disk %d at offset %d: ", facts.index, facts.offset);
  WriteDiskSize(out, facts);
  out.Print(", media 0x%02X", facts.mediaType);
  const char* media = MediaTypeName(facts.mediaType);
  if (media != nullptr) {
    out.Print(" (%s)", media);
  }
  out.Print(", name ");
  WriteDiskName(out, facts.name);
  out.Print(", ");
  WritePresentTracks(out, facts.tracks);
  out.Print("\n");
}

// What the boot sector holds and which disk of the set that makes it.
void WriteBootVerdict(ReportWriter& out, const DiskFacts& facts) {
  out.Print("  boot sector: ");
  switch (facts.boot) {
    case BootState::kMissing:
      out.Print("missing");
      break;
    case BootState::kShort:
      out.Print("short, %d of %d bytes", facts.bootBytes, kBootSectorSize);
      break;
    case BootState::kSignature:
      out.Print("signature \"%.*s\"", kSignatureSize,
                reinterpret_cast<const char*>(kSystemSignature));
      break;
    case BootState::kSum:
      out.Print("sum 0x%04X", facts.bootSum);
      break;
  }
  if (facts.recognisedAs == kNotRecognised) {
    out.Print(": not recognised\n");
  } else if (facts.forced) {
    out.Print(": taken as disk %d of the set, as forced\n", facts.recognisedAs);
  } else {
    out.Print(": disk %d of the set\n", facts.recognisedAs);
  }
}

// ", overwritten by disk K" where a later disk's cut replaces this copy.
void WriteOverwrite(ReportWriter& out, const FileFacts& file) {
  if (file.overwrittenBy != kNoDisk) {
    out.Print(", overwritten by disk %d", file.overwrittenBy);
  }
  out.Print("\n");
}

void WriteFileState(ReportWriter& out, const FileFacts& file) {
  switch (file.State()) {
    case FileState::kComplete:
      out.Print("  %-6s  complete  %d bytes", file.name, file.expectedBytes);
      WriteOverwrite(out, file);
      return;
    case FileState::kMissing:
      out.Print("  %-6s  missing   ", file.name);
      break;
    case FileState::kPartial:
      out.Print("  %-6s  partial   %d of %d bytes, ", file.name, file.foundBytes,
                file.expectedBytes);
      break;
  }
  const d88::SectorAddress& at = file.firstUnreadable;
  out.Print("track %d C %d H %d R %d unreadable", at.track, at.c, at.h, at.r);
  WriteOverwrite(out, file);
}

const uint8_t* ListedId(const TransferBuffer& buffer, int32_t k) {
  return buffer + static_cast<ptrdiff_t>(k) * d88::kSectorIdSize;
}

uint32_t IdAt(const TransferBuffer& buffer, int32_t k) {
  const uint8_t* id = ListedId(buffer, k);
  return static_cast<uint32_t>(id[0]) << 24 | static_cast<uint32_t>(id[1]) << 16 |
         static_cast<uint32_t>(id[2]) << 8 | id[3];
}

// Marks every record whose identifiers an earlier record of the track
// already carries. Sorting (identifier, position) pairs keeps it
// O(n log n) for tracks of tens of thousands of records.
void MarkRepeats(const TransferBuffer& buffer, TrackScratch& scratch, int32_t records) {
  for (int32_t k = 0; k < records; ++k) {
    scratch.keyed[k] = static_cast<uint64_t>(IdAt(buffer, k)) << 32 | static_cast<uint32_t>(k);
    scratch.repeated[k] = false;
  }
  std::sort(scratch.keyed, scratch.keyed + records);
  for (int32_t i = 1; i < records; ++i) {
    if (scratch.keyed[i] >> 32 == scratch.keyed[i - 1] >> 32) {
      scratch.repeated[scratch.keyed[i] & 0xFFFFFFFFU] = true;
    }
  }
}

void WriteTrack(ReportWriter& out, const TransferBuffer& buffer, TrackScratch& scratch,
                int32_t track, int32_t records) {
  const int32_t c = track / 2;
  const int32_t h = track % 2;
  out.Print("track %3d  C %2d H %d  %d record%s:", track, c, h, records, PluralEnding(records));
  MarkRepeats(buffer, scratch, records);
  for (int32_t k = 0; k < records && !out.Failed(); ++k) {
    const uint8_t* id = ListedId(buffer, k);
    out.Print(" %d/%d/%d/%d%s%s", id[0], id[1], id[2], id[3], id[0] != c || id[1] != h ? "*" : "",
              scratch.repeated[k] ? "+" : "");
  }
  out.Print("\n");
}

}  // namespace

const char* MediaTypeName(int32_t type) {
  for (const MediaName& media : kMediaNames) {
    if (media.type == type) {
      return media.name;
    }
  }
  return nullptr;
}

void WriteWarning(ReportWriter& out, const char* indent, const Warning& warning) {
  char text[kWarningTextSize];
  FormatWarning(warning, text, sizeof text);
  out.Print("%swarning: %s\n", indent, text);
}

void WriteDiskReport(ReportWriter& out, const DiskFacts& facts) {
  WriteDiskHeader(out, facts);
  WriteBootVerdict(out, facts);
  for (int32_t j = 0; j < facts.fileCount; ++j) {
    WriteFileState(out, facts.files[j]);
  }
  for (int32_t w = 0; w < facts.warningCount; ++w) {
    WriteWarning(out, "  ", facts.warnings[w]);
  }
  if (facts.readFailed) {
    out.Print("  read error at offset %d: %s\n", facts.readError.offset,
              ReadErrorReason(facts.readError));
  }
}

void WriteImageReport(ReportWriter& out, const char* imagePath, const ImageFacts& facts,
                      const SetVerdict& verdict, bool withMaps) {
  WriteImageLine(out, imagePath, facts.diskCount);
  for (int32_t index = 0; index < facts.diskCount && !out.Failed(); ++index) {
    WriteDiskReport(out, facts.disks[index]);
    if (withMaps) {
      WriteDiskMap(out, facts.disks[index]);
    }
  }
  for (int32_t w = 0; w < facts.warningCount; ++w) {
    WriteWarning(out, "", facts.warnings[w]);
  }
  char text[kVerdictTextSize];
  FormatVerdict(verdict, text, sizeof text);
  out.Print("%s\n", text);
}

void WriteTrackListing(ReportWriter& out, d88::D88Image& image, TransferBuffer& buffer,
                       TrackScratch& scratch, int32_t index) {
  PrepareDisk(image, index, buffer);
  const int32_t tracks = CountPresentTracks(image);
  out.Print("disk %d: %d present track%s; identifiers C/H/R/N in stored order,\n", index, tracks,
            PluralEnding(tracks));
  out.Print("* marks a C or H other than the track's, + a repeat of an earlier record\n");
  for (int32_t track = 0; track < d88::kTrackCount && !out.Failed(); ++track) {
    const int32_t bytes = image.ReadSectorIds(track, buffer, kBufferSize);
    if (bytes > 0) {
      WriteTrack(out, buffer, scratch, track, bytes / d88::kSectorIdSize);
    }
  }
}

}  // namespace kalmido
