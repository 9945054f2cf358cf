/*
 * Turns gathered facts into sentences, each built in the caller's buffer through a TextLine. The
 * Format functions begin such a line themselves, while the Add helpers append to one already
 * begun, so the order of the calls is the order of the words. A file's sentence joins its judged
 * state, the place where reading stopped or a mark lies, any overwriting, and the comparison with
 * other copies. The facts are only read; a false, a null or an empty text tells the caller that
 * there is nothing to say.
 */
#include "checker/sentences.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "checker/diskmap.h"
#include "checker/sectormarks.h"
#include "console/commandline.h"
#include "console/messages.h"
#include "console/shownpath.h"
#include "report/diskname.h"
#include "report/textline.h"
#include "set/recognition.h"
#include "survey/filecopies.h"
#include "survey/foreign.h"

namespace kalmido {

namespace {

// A disk header that no disk could have, and no rule of the set takes.
bool Implausible(const DiskFacts& disk) {
  // A forced disk counts as unrecognised here, because its recognisedAs comes from the forcing and
  // says nothing for the header.
  return !disk.Plausible() && (disk.recognisedAs == kNotRecognised || disk.forced);
}

void AddAddress(TextLine& line, const d88::SectorAddress& at) {
  line.Add("track %d C %d H %d R %d", at.track, at.c, at.h, at.r);
}

// "track 75 C 37 H 1 R 14: sector short", where the run stopped.
void AddUnreadable(TextLine& line, const FileFacts& file) {
  const int32_t k = file.firstUnreadable;
  AddAddress(line, file.SectorAddressAt(k));
  // The first unreadable sector may lie at or past sectorCount, where sectors has no entry. The
  // test keeps the index in range and calls such a sector missing.
  const SectorState state = k < file.sectorCount ? file.sectors[k].state : SectorState::kMissing;
  switch (state) {
    case SectorState::kMissing:
      line.Add(": %s", SignOf(MapCell::kMissing).words);
      break;
    case SectorState::kShort:
      line.Add(": %s", SignOf(MapCell::kShort).words);
      break;
    case SectorState::kRead:
      line.Add(": sector unreadable");  // read alone, but not within the run
      break;
  }
}

// ", track 77 C 38 H 1 R 4: data CRC error (status 0xB0)".
void AddMarked(TextLine& line, const FileFacts& file) {
  char marks[kMarksTextSize];
  // Needs a valid firstMarked, as it indexes sectors unchecked; FormatFileState therefore comes
  // here only for a doubtful file.
  FormatMarks(file.sectors[file.firstMarked].marks, marks, sizeof marks);
  line.Add(", ");
  AddAddress(line, file.SectorAddressAt(file.firstMarked));
  line.Add(": %s", marks);
}

// ", overwritten by the disk at position 2", or "... at position 0 of
// IMAGE" for a disk of another image; nothing where that image repeats
// this one, which writes the same bytes again.
void AddOverwrite(TextLine& line, const CheckFacts& facts, int32_t image, const FileFacts& file) {
  const CopyPlace& later = file.overwrittenBy;
  // For a disk of the same image the witness test does not match unless that image names itself,
  // so an overwrite within one image is still told, without the "of IMAGE" part.
  if (!later.Exists() || facts.images[later.image].witness.of == image) {
    return;
  }
  line.Add(", overwritten by the disk at position %d", later.disk);
  if (later.image != image) {
    line.Add(" of %s", ShownPath(ImageName(facts.images[later.image].path)).Text());
  }
}

// ", 2 copies agree", ", copies differ at track 76 C 38 H 0 R 3" or
// ", track 76 C 38 H 0 R 3 missing in b.d88", where other disks hold the
// file too.
void AddCopies(TextLine& line, const CheckFacts& facts, const FileFacts& file) {
  // The cases run from the least to say to the most: no comparison, agreement, a difference that
  // no single sector shows, and last a difference with its address. The address may only be asked
  // for once kNoSector is ruled out.
  const FileCopies& copies = CopiesOf(facts, file);
  if (!copies.Compared()) {
    return;
  }
  if (copies.Agree()) {
    line.Add(", %d copies agree", copies.count);
    return;
  }
  if (copies.firstDiffering == kNoSector) {
    line.Add(", copies differ");
    return;
  }
  // Copies differ only where both hold the sector; where one lacks it,
  // that is what is said.
  line.Add(copies.lackingImage >= 0 ? ", " : ", copies differ at ");
  AddAddress(line, file.SectorAddressAt(copies.firstDiffering));
  if (copies.lackingImage >= 0) {
    line.Add(" missing in %s", ShownPath(ImageName(facts.images[copies.lackingImage].path)).Text());
  }
}

// The files whose copies tie on some sector: their disks of the set, the
// sectors tied, the most reads any of them lies in, and the first file.
struct Ties {
  bool disks[kSetDiskCount] = {};
  int32_t sectors = 0;
  int32_t mostImages = 0;
  int32_t firstDisk = -1;
  int32_t firstRow = -1;
};

// Walks the set in disk and row order, so the first tie met is the lowest one, and firstDisk and
// firstRow are set together or both stay -1. Sectors add up over all tied files, while mostImages
// is a maximum. Every row up to kMaxFilesPerDisk is visited, so an entry without a file must not
// be Tied().
Ties FindTies(const CheckFacts& facts) {
  Ties ties;
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    for (int32_t row = 0; row < kMaxFilesPerDisk; ++row) {
      const FileCopies& copies = facts.copies[disk][row];
      if (!copies.Tied()) {
        continue;
      }
      ties.disks[disk] = true;
      ties.sectors += copies.tiedSectors;
      ties.mostImages = std::max(ties.mostImages, copies.images);
      if (ties.firstDisk < 0) {
        ties.firstDisk = disk;
        ties.firstRow = row;
      }
    }
  }
  return ties;
}

}  // namespace

void FormatOpenFailure(const ImageFacts& image, char* text, size_t capacity) {
  TextLine line(text, capacity);
  line.Add("not read: it cannot be opened: %s", OpenFailureReason(image.openError));
}

bool FormatImageYield(const ImageFacts& image, char* text, size_t capacity) {
  // Makes the text empty for the false result, where nothing below writes to it; capacity must
  // therefore be at least 1.
  text[0] = '\0';
  if (!image.opened) {
    FormatOpenFailure(image, text, capacity);
    return true;
  }
  if (image.foreign.Plain()) {
    FormatForeign(image.foreign, text, capacity);
    return true;
  }
  // Looks only at the disks on the chain, so an image whose sole disk of the set is in found still
  // gives the sentence.
  const bool any =
      std::any_of(image.disks.Begin(), image.disks.Begin() + image.diskCount,
                  [](const DiskFacts& disk) { return disk.recognisedAs != kNotRecognised; });
  if (!any) {
    TextLine(text, capacity).Add("no disk of the set found");
  }
  return !any;
}

void FormatDiskHeader(const DiskFacts& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  if (disk.PastBrokenHeader()) {
    line.Add("disk at offset %d, found past a broken header at offset %d: ", disk.offset,
             disk.brokenHeaderAt);
  } else {
    line.Add("disk at position %d, offset %d: ", disk.index, disk.offset);
  }
  if (disk.CutShort()) {
    line.Add("the image ends inside it at offset %" PRId64 ", %" PRId64 " of its %u bytes missing",
             disk.CutAt(), disk.missingBytes, disk.storedSize);
  } else {
    line.Add("size %u", disk.storedSize);
  }
  // Both sides are compared as 64-bit values. Compared directly, the signed size would turn
  // unsigned, and a size of -1 would pass for a stored size of 4294967295.
  if (static_cast<int64_t>(disk.storedSize) != disk.size) {
    line.Add(" (read as %d)", disk.size);
  }
  line.Add(", media 0x%02X", disk.mediaType);
  const char* media = MediaTypeName(disk.mediaType);
  if (media != nullptr) {
    line.Add(" (%s)", media);
  }
  line.Add(", %d present track%s", disk.tracks.presentTracks,
           PluralEnding(disk.tracks.presentTracks));
  // The second number is given only where the two counts differ: "31 present tracks of 40 in the
  // track table".
  if (disk.tracks.tableEntries != disk.tracks.presentTracks) {
    line.Add(" of %d in the track table", disk.tracks.tableEntries);
  }
  char name[kShownNameSize];
  FormatDiskName(disk.name, name);
  line.Add(", name %s", name);
}

// Joins two independent answers: what the boot sector holds, then what the disk is taken as. A
// forced disk can thus read "missing: taken as disk 1 of the set, as forced".
void FormatBootVerdict(const DiskFacts& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  switch (disk.boot) {
    case BootState::kMissing:
      line.Add("missing");
      break;
    case BootState::kShort:
      line.Add("short, %d of %d bytes", disk.bootBytes, kBootSectorSize);
      break;
    case BootState::kSignature:
      // The precision bounds the read to kSignatureSize characters, so the signature bytes need no
      // terminating zero.
      line.Add("signature \"%.*s\"", kSignatureSize,
               reinterpret_cast<const char*>(kSystemSignature));
      break;
    case BootState::kSum:
      line.Add("sum 0x%04X", disk.bootSum);
      break;
  }
  if (disk.recognisedAs == kNotRecognised) {
    line.Add(": not recognised");
  } else if (disk.forced) {
    line.Add(": taken as disk %d of the set, as forced", disk.recognisedAs);
  } else {
    line.Add(": disk %d of the set", disk.recognisedAs);
  }
}

void FormatFileState(const CheckFacts& facts, int32_t image, const FileFacts& file, char* text,
                     size_t capacity) {
  TextLine line(text, capacity);
  // The state is judged from the facts and the file together, so the same copy can be worded
  // differently when other images join the check. Each state word is padded to ten characters,
  // which lines up what follows: "partial" takes three blanks, "undecided" one.
  switch (JudgedState(facts, file)) {
    case FileState::kComplete:
      line.Add("complete  %d bytes", file.ExpectedBytes());
      break;
    case FileState::kDoubtful:
      line.Add("doubtful  %d bytes", file.ExpectedBytes());
      AddMarked(line, file);
      break;
    case FileState::kPartial:
      line.Add("partial   %d of %d bytes, ", file.foundBytes, file.ExpectedBytes());
      AddUnreadable(line, file);
      break;
    case FileState::kMissing:
      line.Add("missing   ");
      AddUnreadable(line, file);
      break;
    case FileState::kUndecided:
      line.Add("undecided %d bytes", file.ExpectedBytes());
      break;
  }
  // Said only where some bytes were found; with none there is nothing that could have been
  // written.
  if (file.readFailed && file.foundBytes > 0) {
    line.Add(", not written: a read of the image failed");
  }
  AddOverwrite(line, facts, image, file);
  AddCopies(line, facts, file);
}

void FormatRepeat(const ImageFacts& image, int32_t i, char* text, size_t capacity) {
  TextLine line(text, capacity);
  // Both positions count from 0 and are shown from 1: witness.of 0 and i 2 give "images 1 and 3".
  line.Add("images %d and %d %s: counted once", image.witness.of + 1, i + 1,
           image.witness.repeat == Repeat::kSameFile ? "are the same file" : "hold the same bytes");
}

// Counts before it writes, because "disk" or "disks" comes ahead of the numbers. The separator
// starts as a blank and becomes a comma after the first number, so disks 0 and 2 give "disks 0,
// 2". With none set, the text is just "disks" and the count 0.
int32_t AddSetDisks(const bool (&which)[kSetDiskCount], TextLine& line) {
  int32_t count = 0;
  for (bool one : which) {
    count += one ? 1 : 0;
  }
  line.Add(count == 1 ? "disk" : "disks");
  const char* separator = " ";
  for (int32_t disk = 0; disk < kSetDiskCount; ++disk) {
    if (which[disk]) {
      line.Add("%s%d", separator, disk);
      separator = ", ";
    }
  }
  return count;
}

bool FormatFurtherRead(const CheckFacts& facts, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const Ties ties = FindTies(facts);
  const FileFacts* first = nullptr;
  if (ties.firstDisk >= 0) {
    // Ties are kept by disk and row only, but the sentence needs a file's name and sector
    // addresses. The callback keeps the first copy it is given and ignores the rest; if no copy is
    // visited, first stays null and the function returns before adding any words.
    ForEachWitnessCopy(
        facts, ties.firstDisk, ties.firstRow,
        [&first](const FileFacts& copy, int32_t) { first = first != nullptr ? first : &copy; });
  }
  if (first == nullptr) {
    return false;
  }
  line.Add("read ");
  AddSetDisks(ties.disks, line);
  // Two reads that tie want a third; more want one more.
  line.Add(" %s: no majority of the dumps' clean copies decides ",
           ties.mostImages == 2 ? "a third time" : "once more");
  // With 5 tied sectors the sentence runs "decides 5 sectors, the first track 75 C 37 H 1 R 11 of
  // MUS101"; with one, the address follows "decides" directly.
  if (ties.sectors > 1) {
    line.Add("%d sectors, the first ", ties.sectors);
  }
  AddAddress(line, first->SectorAddressAt(CopiesOf(facts, *first).firstTied));
  line.Add(" of %s", first->name);
  return true;
}

void FormatReadError(const d88::ReadError& error, char* text, size_t capacity) {
  TextLine line(text, capacity);
  line.Add("read error at offset %d: %s", error.offset, ReadErrorReason(error));
}

// Needs first below diskCount. A plausible disk and a lone implausible one both return first, so
// callers know a run by a result greater than first. The bound on last + 1 is tested before that
// disk is read.
int32_t ImplausibleRunEnd(const ImageFacts& image, int32_t first) {
  int32_t last = first;
  while (Implausible(image.disks[last]) && last + 1 < image.diskCount &&
         Implausible(image.disks[last + 1])) {
    ++last;
  }
  return last;
}

void FormatImplausibleRun(const ImageFacts& image, int32_t first, int32_t last, char* text,
                          size_t capacity) {
  TextLine line(text, capacity);
  const DiskFacts& disk = image.disks[first];
  // Both ends belong to the run, hence the + 1: positions 4 to 63 are 63 - 4 + 1 = 60 headers. The
  // offset and the warning are those of the first disk only.
  line.Add("disks at positions %d to %d: %d headers that make no sense as disks, from offset %d on",
           first, last, last - first + 1, disk.offset);
  if (disk.warningCount > 0) {
    char warning[kWarningTextSize];
    FormatWarning(disk.warnings[0], warning, sizeof warning);
    line.Add(" (first: %s)", warning);
  }
}

const char* CaptureKindKey(capture::Kind kind) {
  switch (kind) {
    case capture::Kind::kScp:
      return "scp";
    case capture::Kind::kHfe:
      return "hfe";
    case capture::Kind::kNone:
      break;
  }
  return nullptr;
}

namespace {

// " N sectors read cleanly in the first revolution, N only in a later
// one, N with no good copy".
void AddRescues(TextLine& line, const capture::Rescues& rescues) {
  // Begins with a blank because it follows "capture:" or a semicolon. The three counts are always
  // given, zeros included.
  line.Add(
      " %d sector%s read cleanly in the first revolution, %d only in a later one, %d with "
      "no good copy",
      rescues.firstRevolution, PluralEnding(rescues.firstRevolution), rescues.laterRevolution,
      rescues.noGoodCopy);
}

// " found at drive tracks 4, 6 and 8", the drive tracks kept, and how many
// more read the track.
void AddDriveTracks(TextLine& line, const capture::TrackReads& reads) {
  // driveTrackCount may be larger than the driveTracks array, so the loop is bounded by what is
  // kept and the rest is only counted.
  const int32_t kept = reads.driveTrackCount < capture::kMaxReadingDriveTracks
                           ? reads.driveTrackCount
                           : capture::kMaxReadingDriveTracks;
  const int32_t more = reads.driveTrackCount - kept;
  line.Add(" found at drive track%s", PluralEnding(reads.driveTrackCount));
  for (int32_t i = 0; i < kept; ++i) {
    // The "and" goes before the last kept track only when no more follow: 4, 6 and 8 give " 4, 6
    // and 8". With 2 more, commas join all the kept ones and " and 2 more" closes the list.
    const bool last = i == kept - 1 && more == 0;
    line.Add("%s %d", i == 0 ? "" : (last ? " and" : ","), reads.driveTracks[i]);
  }
  if (more > 0) {
    line.Add(" and %d more", more);
  }
}

}  // namespace

void FormatTrackReads(const capture::TrackReads& reads, int32_t index, char* text,
                      size_t capacity) {
  TextLine line(text, capacity);
  line.Add("capture:");
  // One reading drive track equal to the index is the expected case and goes unmentioned. Two or
  // more are listed even if the index is among them, and a count of 0 names no place.
  const bool whereNamed = reads.driveTrackCount == 1 && reads.driveTracks[0] == index;
  if (!whereNamed && reads.driveTrackCount > 0) {
    AddDriveTracks(line, reads);
    line.Add(";");
  }
  AddRescues(line, reads.rescues);
}

void FormatCapture(const capture::CaptureSummary& capture, char* text, size_t capacity) {
  TextLine line(text, capacity);
  // Leaves after the TextLine is begun but before any words, as callers test for an empty text to
  // learn that there was no capture.
  if (capture.kind == capture::Kind::kNone) {
    return;
  }
  line.Add("capture: %s, %d revolution%s, %d kbps",
           capture.kind == capture::Kind::kScp ? "SCP flux" : "HFE bitstream", capture.revolutions,
           PluralEnding(capture.revolutions), capture.rateKbps);
  // A speed that is not positive is left out rather than shown as 0 rpm.
  if (capture.rpm > 0) {
    line.Add(", %d rpm", capture.rpm);
  }
  line.Add(", %d cylinder%s", capture.cylinders, PluralEnding(capture.cylinders));
  if (capture.doubleStepped) {
    line.Add(", read on %d drive tracks", capture.driveTracks);
  }
  line.Add(";");
  AddRescues(line, capture.rescues);
}

}  // namespace kalmido
