/*
 * Forms the sentences of the merge report in buffers that the caller owns. A Format function opens
 * a TextLine over the buffer and appends clause after clause as the facts call for them; one that
 * returns before its first Add leaves an empty string, which callers take as nothing to say. The
 * Add helpers continue a line already begun, so the order of calls is the grammar of the sentence.
 * Dumps are stored from 0 and worded from 1, while disks, positions and offsets are worded as
 * stored. LastAlike forms no text but finds the runs of disks that one sentence can cover.
 */
#include "merge/mergesentences.h"

#include "console/shownpath.h"
#include "report/textline.h"
#include "report/words.h"
#include "survey/foreign.h"
#include "survey/warnings.h"

namespace kalmido::merge {

namespace {

// The text pads the file states' keys to one width.
constexpr int kStateWidth = 9;

// "dump 1" or "dumps 1, 2, 3" for the dumps whose bits are set.
void AddDumps(TextLine& line, uint32_t dumps) {
  // An empty set would leave the bare word "dumps", which is why FormatFile asks for a dump before
  // it calls this.
  line.Add("%s", CountDumps(dumps) == 1 ? "dump" : "dumps");
  const char* separator = " ";
  for (int32_t d = 0; d < kMaxDumps; ++d) {
    if ((dumps & DumpBit(d)) != 0) {
      line.Add("%s%d", separator, d + 1);
      separator = ", ";
    }
  }
}

// Compares what FormatMatch would say of the two disks. Only unrecognised disks that lie at a
// plain position and were not written can be alike, because an offset or a place in the merged
// image belongs to one disk and could not be worded for a run.
bool SameOutcome(const DumpDisk& a, const DumpDisk& b) {
  return a.setDisk == kNotRecognised && b.setDisk == kNotRecognised && a.foundAt < 0 &&
         b.foundAt < 0 && a.writtenAt < 0 && b.writtenAt < 0 && a.reason == b.reason &&
         a.nearestDisk == b.nearestDisk && a.shared == b.shared && a.readable == b.readable;
}

}  // namespace

// Gives the last position of the run that starts at p, or p itself where the next disk differs. If
// 2, 3 and 4 are alike and 5 is recognised, 2 gives 4 and 5 gives 5. p must be a disk of the dump.
// Callers set their loop counter to the result, and the loop's own step then leaves the run.
int32_t LastAlike(const DumpFacts& dump, int32_t p) {
  int32_t last = p;
  while (last + 1 < dump.diskCount && SameOutcome(dump.disks[p], dump.disks[last + 1])) {
    ++last;
  }
  return last;
}

namespace {

// "dumps 1 and 3 are the same file: counted once".
bool AddRepeat(TextLine& line, const Witness& witness, int32_t d) {
  // False lets FormatDumpLine go on to the dump's own contents; true tells it that the line is
  // finished.
  if (witness.Counts()) {
    return false;
  }
  line.Add("dumps %d and %d %s: counted once", witness.of + 1, d + 1,
           witness.repeat == Repeat::kSameFile ? "are the same file" : "hold the same bytes");
  return true;
}

// ": 4 disks of the set, cut short, 1 sector marked by the imaging drive".
void AddDumpQuality(TextLine& line, const DumpFacts& dump) {
  int32_t disks = 0;
  for (int32_t p = 0; p < dump.diskCount; ++p) {
    disks += dump.disks[p].setDisk != kNotRecognised ? 1 : 0;
  }
  line.Add(": %d disk%s of the set", disks, PluralEnding(disks));
  // With no disk of the set the line ends at the count, and the dump's marks and gaps are not
  // told.
  if (disks == 0) {
    return;
  }
  if (dump.cutShort) {
    line.Add(", cut short");
  }
  if (dump.marked > 0) {
    line.Add(", %d sector%s marked by the imaging drive", dump.marked, PluralEnding(dump.marked));
  }
  if (dump.missing > 0) {
    line.Add(", %d sector%s missing", dump.missing, PluralEnding(dump.missing));
  }
  // The warning ends the line. Without the return, a dump with no marks or gaps could still be
  // called complete, although the pipe went on past what was kept.
  if (dump.pipeCapped) {
    char warning[kSentenceSize];
    FormatWarning(
        WarningWith(WarningKind::kPipeCapped, &Warning::image, {d88::FileWindow::kSpoolCap, 0}),
        warning, sizeof warning);
    line.Add("; warning: %s", warning);
    return;
  }
  if (!dump.cutShort && dump.marked == 0 && dump.missing == 0) {
    line.Add(", every sector there and unmarked");
  }
}

}  // namespace

void FormatDumpLine(const MergeFacts& facts, int32_t d, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const DumpFacts& dump = facts.dumps[d];
  line.Add("dump %d: %s: ", d + 1, ShownPath(ImageName(facts.paths[d])).Text());
  // A repeat is settled before the contents are looked at, so a foreign file given twice is
  // described once and then only named as a repeat. A foreign file in turn ends the line before
  // any disks are listed.
  if (AddRepeat(line, facts.witnesses[d], d)) {
    return;
  }
  if (dump.foreign.kind != ForeignKind::kNone) {
    char foreign[kForeignTextSize];
    FormatForeign(dump.foreign, foreign, sizeof foreign);
    line.Add("%s", foreign);
    return;
  }
  if (dump.diskCount == 0) {
    line.Add("no disk");
  }
  for (int32_t p = 0; p < dump.diskCount; ++p) {
    const DumpDisk& disk = dump.disks[p];
    // The comma is chosen before p moves to the end of a run. Disk 0 by its boot sector, disk 1 by
    // its sectors and two like disks after them read "disk 0, disk 1 by its sectors, positions 2
    // to 3 left out".
    line.Add("%s", p > 0 ? ", " : "");
    const int32_t last = LastAlike(dump, p);
    if (last > p) {
      line.Add("positions %d to %d left out", p, last);
      p = last;
    } else if (disk.setDisk == kNotRecognised) {
      line.Add("%s", disk.writtenAt >= 0 ? "written as read" : "left out");
    } else {
      line.Add("disk %d%s", disk.setDisk, disk.byContent ? " by its sectors" : "");
    }
    // After a run, disk still refers to the run's first disk, as the reference was bound before p
    // moved. SameOutcome admits only a negative foundAt, so a run adds nothing here.
    line.Add("%s", disk.foundAt >= 0 ? " past a broken header" : "");
  }
  AddDumpQuality(line, dump);
}

namespace {

// What became of a disk that is no copy of a disk of the set: "left out",
// or "written as read, the disk at position 4 of out.d88".
void AddFate(TextLine& line, const MergeFacts& facts, const DumpDisk& disk) {
  // A negative writtenAt means that the disk was not written. The clause has no lead of its own:
  // callers put "is " or a colon before it.
  if (disk.writtenAt < 0) {
    line.Add("left out");
    return;
  }
  line.Add("written as read, the disk at position %d of %s", disk.writtenAt,
           ShownPath(facts.output).Text());
}

}  // namespace

void FormatMatch(const MergeFacts& facts, int32_t d, int32_t p, int32_t last, char* text,
                 size_t capacity) {
  TextLine line(text, capacity);
  const DumpDisk& disk = facts.dumps[d].disks[p];
  // The subject of the sentence comes first and ends in a blank, so that each of the predicates
  // below can follow it. The offset is asked before the run, and the two do not meet, as LastAlike
  // joins no disk found past a broken header.
  if (disk.foundAt >= 0) {
    line.Add("the disk at offset %d, found past a broken header at offset %d, ", disk.foundAt,
             disk.brokenHeaderAt);
  } else if (last > p) {
    line.Add("the disk at each of positions %d to %d ", p, last);
  } else {
    line.Add("the disk at position %d ", p);
  }
  if (disk.setDisk != kNotRecognised && !disk.byContent) {
    line.Add("is disk %d of the set by its boot sector", disk.setDisk);
    return;
  }
  // This test and the three after it also ask for kNotRecognised, so a disk taken by its sectors
  // is not judged by its reason and falls through to the comparison below.
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kTooManyCopies) {
    line.Add(
        "is left out: %d copies of disk %d that hold more sectors cleanly, or come first, "
        "are weighed",
        kMaxCopies, disk.nearestDisk);
    return;
  }
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kPastSpoolCap) {
    line.Add("is left out: it goes on past what is kept of the pipe");
    return;
  }
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kNoReadableSector) {
    line.Add("is ");
    AddFate(line, facts, disk);
    line.Add(
        ": its boot sector names no disk of the set, and it holds no sector whose bytes are all "
        "read and not all one value");
    return;
  }
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kNoRecognisedDisk) {
    line.Add("is ");
    AddFate(line, facts, disk);
    line.Add(
        ": its boot sector names no disk of the set, and no dump holds a disk that its boot "
        "sector does name to compare it with");
    return;
  }
  // Reached by a disk taken by its sectors, or by one left unrecognised for a reason not handled
  // above. Both rest on the same count of shared sectors, so they open alike and part only in the
  // ending.
  line.Add("shares %d of its %d readable sector%s with disk %d of the set", disk.shared,
           disk.readable, PluralEnding(disk.readable), disk.nearestDisk);
  if (disk.byContent) {
    line.Add(", and its boot sector names no disk of the set: taken as disk %d", disk.nearestDisk);
  } else {
    // Doubling the shared count avoids the rounding of a division. With 7 of 15, 14 is less than
    // 15 and the words are "under half"; with 8 of 16, 16 is not less than 16 and they are "too
    // few to tell".
    line.Add(", %s, and its boot sector names no disk of the set: ",
             disk.shared * 2 < disk.readable ? "under half" : "too few to tell");
    AddFate(line, facts, disk);
  }
}

// Reads like "converted a.d88 (dump 2): written as read, the disk at position 4 of out.d88: 1280
// sectors, 1275 clean". It is meant for a disk with a writtenAt of 0 or more; another would be
// worded as converted and left out at once.
void FormatConverted(const MergeFacts& facts, int32_t d, int32_t p, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const DumpDisk& disk = facts.dumps[d].disks[p];
  line.Add("converted %s (dump %d): ", ShownPath(ImageName(facts.paths[d])).Text(), d + 1);
  AddFate(line, facts, disk);
  line.Add(": %d sector%s, %d clean", disk.sectors, PluralEnding(disk.sectors), disk.clean);
}

void FormatDiskLine(const MergeFacts& facts, int32_t disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const DiskSummary& summary = facts.disks[disk];
  if (!summary.present) {
    line.Add("disk %d: in no dump", disk);
    return;
  }
  line.Add("disk %d from ", disk);
  AddDumps(line, summary.sources.Dumps());
  // headerSource is an index into the disk's sources, not a dump: it leads to the source's dump,
  // which is then raised by one for the reader.
  line.Add(", header of dump %d: %d sector%s: %d clean, %d contested",
           summary.sources.sources[summary.headerSource].dump + 1, summary.sectors,
           PluralEnding(summary.sectors), summary.clean, summary.contested);
  // In brackets after the contested count, because undecided sectors are a part of it: 6 contested
  // with 2 undecided reads "6 contested (2 undecided)".
  if (summary.undecided > 0) {
    line.Add(" (%d undecided)", summary.undecided);
  }
  line.Add(", %d voted, %d unresolved", summary.voted, summary.unresolved);
  if (summary.leftOut > 0) {
    line.Add(", %d sector record%s past a track's room of %d left out", summary.leftOut,
             PluralEnding(summary.leftOut), kMaxTrackSectors);
  }
}

namespace {

// The dump of the disk's source s.
int32_t SourceDump(const DiskSummary& disk, int32_t s) { return disk.sources.sources[s].dump; }

// "1 sector, the first track 75 (C 37 H 1) R 11".
void AddFirstOf(TextLine& line, int32_t count, const Contest& first) {
  line.Add("%d sector%s, the first track %d (C %d H %d) R %d", count, PluralEnding(count),
           first.track, TrackCylinder(first.track), TrackHead(first.track), first.sector.id.r);
}

}  // namespace

void FormatContest(const DiskSummary& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const Contest& first = disk.firstContest;
  // A negative track stands for no contest, and the line stays empty.
  if (first.track < 0) {
    return;
  }
  const MergedSector& sector = first.sector;
  line.Add("copies disagreed on ");
  AddFirstOf(line, disk.contested, first);
  // With 2 agreeing of 3 weighed and 1 filler, this reads "2 of 3 clean copies that hold data
  // agree, 1 all one byte value passed over". Without filler both additions fall away, as there is
  // nothing to set the weighed copies apart from.
  line.Add(": %d of %d clean copies %sagree, ", sector.agreeing, sector.weighed,
           sector.filler > 0 ? "that hold data " : "");
  if (sector.filler > 0) {
    line.Add("%d all one byte value passed over, ", sector.filler);
  }
  // winner is an index into the disk's sources. It is used for an undecided sector too, where it
  // names the copy that was kept and not one that won.
  const int32_t dump = SourceDump(disk, sector.winner) + 1;
  if (sector.undecided) {
    line.Add("no majority: undecided, the merged image holds dump %d's copy, which nothing chose",
             dump);
  } else {
    line.Add("the majority won: dump %d's copy", dump);
  }
}

void FormatTwinsDecided(const DiskSummary& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const Contest& first = disk.firstTwinsDecided;
  if (first.track < 0) {
    return;
  }
  const MergedSector& sector = first.sector;
  uint32_t twins = 0;
  // Gathers the dumps whose twins value equals the winner's. With twins 0, 1, 0 and source 2 as
  // winner, sources 0 and 2 match; if they are dumps 0 and 3, the line says "dumps 1, 4". The
  // winner matches itself, so the set is not empty. Bits go by dump, not by source, as AddDumps
  // expects.
  for (int32_t s = 0; s < disk.sources.count; ++s) {
    twins |= disk.sources.twins[s] == disk.sources.twins[sector.winner]
                 ? DumpBit(SourceDump(disk, s))
                 : 0;
  }
  line.Add("on ");
  AddFirstOf(line, disk.twinsDecided, first);
  line.Add(" contested, the majority is ");
  AddDumps(line, twins);
  line.Add(", whose copies of the disk are identical: identical copies decided it");
}

void FormatBootTrouble(const DiskSummary& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  // Asked before bootUnresolved: an unresolved boot sector whose kept copy still names a disk of
  // the set does not stop the extraction, and so gives no sentence.
  if (disk.bootRecognised) {
    return;
  }
  line.Add("%s: kalmido-extract will pass over this disk of the merged image",
           disk.bootUnresolved
               ? "its boot sector is unresolved, no dump holds a clean copy, and the copy kept "
                 "names no disk of the set"
               : "its merged boot sector names no disk of the set");
}

void FormatFile(const MergedFile& file, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const char* key = FileStateKey(file.state);
  if (file.state == FileState::kPartial) {
    line.Add("%-*s %d of %d bytes", kStateWidth, key, file.bytes, file.entry.length);
  } else {
    // A missing file is worded as 0 bytes whatever count it carries, and the other states give
    // their count without the length.
    line.Add("%-*s %d bytes", kStateWidth, key, file.state == FileState::kMissing ? 0 : file.bytes);
  }
  if (file.state == FileState::kDoubtful) {
    line.Add(", a sector marked by the imaging drive");
  }
  // Without a dump there is no source to name, and the clause is left off whole.
  if (file.dumps != 0) {
    line.Add(", from ");
    AddDumps(line, file.dumps);
  }
}

void FormatReread(const DiskSummary& disk, const Reread& reread, char* text, size_t capacity) {
  TextLine line(text, capacity);
  line.Add("track %d (cylinder %d, side %d)", reread.track, TrackCylinder(reread.track),
           TrackHead(reread.track));
  // The first file takes the lead-in and the later ones a comma. Where no file's bit is set, the
  // lead-in is not written either, and the line ends after the place, as in "track 75 (cylinder
  // 37, side 1)".
  const char* separator = ": settles ";
  for (int32_t f = 0; f < disk.fileCount; ++f) {
    if ((reread.files & FileBit(f)) != 0) {
      line.Add("%s%s", separator, disk.files[f].name);
      separator = ", ";
    }
  }
  if (reread.twinSides) {
    line.Add(
        "; each side of a tie there is one disk copied into several dumps: read the disk again "
        "in another drive, or leave out the dumps you distrust");
  }
}

namespace {

// "; 1 disk written as read after them, 2 of its sectors not clean", or
// nothing where no disk was converted.
void AddConverted(TextLine& line, const MergeFacts& facts, const char* where) {
  const int32_t converted = facts.DisksConverted();
  // Adds nothing for none, so a caller that puts a separator before this clause must ask for the
  // count itself, as FormatVerdict does.
  if (converted == 0) {
    return;
  }
  line.Add("%d disk%s written as read%s", converted, PluralEnding(converted), where);
  const int32_t unclean = facts.ConvertedUnclean();
  if (unclean > 0) {
    line.Add(", %d of %s sectors not clean", unclean, converted == 1 ? "its" : "their");
  }
}

// "34 of 34 files complete", or the set's state and its files by state.
void AddSetFiles(TextLine& line, const MergeFacts& facts) {
  if (facts.Complete()) {
    line.Add("%d of %d files complete", facts.FilesComplete(), kSetFileCount);
    return;
  }
  line.Add("set: %s, %d of %d files complete", StateWords(facts.State()), facts.FilesComplete(),
           kSetFileCount);
  // A file of a disk that no dump holds, or that the extraction passes
  // over, is missing from what a cut of the merged image gives.
  const FileState found[] = {FileState::kUndecided, FileState::kDoubtful, FileState::kPartial};
  // Starts from the complete files and adds those of each state found; what is then short of the
  // whole set is missing. In a set of 34 with 30 complete, 1 undecided and 2 partial, cut comes to
  // 33 and 1 file is missing.
  int32_t cut = facts.FilesComplete();
  for (const FileState state : found) {
    const int32_t count = facts.FilesIn(state);
    cut += count;
    if (count > 0) {
      line.Add(", %d %s", count, FileStateKey(state));
    }
  }
  if (cut < kSetFileCount) {
    line.Add(", %d %s", kSetFileCount - cut, FileStateKey(FileState::kMissing));
  }
}

}  // namespace

void FormatVerdict(const MergeFacts& facts, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const int32_t disks = facts.DisksMerged();
  // The wording for a run that only converted. With neither a merged nor a converted disk, the
  // line below is used and counts 0 disks of the set.
  if (disks == 0 && facts.DisksConverted() > 0) {
    line.Add("converted %s: ", ShownPath(facts.output).Text());
    AddConverted(line, facts, "");
    line.Add("; no disk of the set");
    return;
  }
  line.Add("merged %s: %d disk%s of the set, ", ShownPath(facts.output).Text(), disks,
           PluralEnding(disks));
  AddSetFiles(line, facts);
  // The separator hangs on the same count that AddConverted tests, so the verdict does not end in
  // a stray semicolon.
  line.Add("%s", facts.DisksConverted() > 0 ? "; " : "");
  AddConverted(line, facts, " after them");
}

}  // namespace kalmido::merge
