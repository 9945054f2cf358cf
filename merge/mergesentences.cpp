/*
 * Builds the sentences that the text and JSON reports share. Each Format function sets a TextLine
 * over the caller's buffer and adds to it piece by piece, taking its numbers from the finished
 * facts and changing none of them. Dumps are numbered from 1 in the wording; disks, positions and
 * tracks count from 0. FormatContest and FormatBootTrouble leave the text empty when there is
 * nothing to tell. LastAlike tells both FormatDumpLine and the text report how far a run of like
 * disks goes, so the two fold the same ones.
 */
#include "merge/mergesentences.h"

#include "checker/jsonreport.h"
#include "checker/sentences.h"
#include "checker/textline.h"
#include "console/shownpath.h"

namespace kalmido::merge {

namespace {

// The text pads the file states' keys to one width.
constexpr int kStateWidth = 9;

// "dump 1" or "dumps 1, 2, 3" for the dumps whose bits are set.
void AddDumps(TextLine& line, uint32_t dumps) {
  line.Add("%s", CountDumps(dumps) == 1 ? "dump" : "dumps");
  const char* separator = " ";
  for (int32_t d = 0; d < kMaxDumps; ++d) {
    if ((dumps & DumpBit(d)) != 0) {
      line.Add("%s%d", separator, d + 1);
      separator = ", ";
    }
  }
}

// Holds for left-out disks of the chain alone: one that joined the set has its own number to show,
// and one past a broken header its own offsets. FormatMatch speaks for a whole run with the
// figures of its first disk, so whatever that sentence prints must be compared here.
bool SameOutcome(const DumpDisk& a, const DumpDisk& b) {
  return a.setDisk == kNotRecognised && b.setDisk == kNotRecognised && a.foundAt < 0 &&
         b.foundAt < 0 && a.reason == b.reason && a.nearestDisk == b.nearestDisk &&
         a.shared == b.shared && a.readable == b.readable;
}

}  // namespace

int32_t LastAlike(const DumpFacts& dump, int32_t p) {
  int32_t last = p;
  while (last + 1 < dump.diskCount && SameOutcome(dump.disks[p], dump.disks[last + 1])) {
    ++last;
  }
  return last;
}

void FormatDumpLine(const MergeFacts& facts, int32_t d, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const DumpFacts& dump = facts.dumps[d];
  line.Add("dump %d: %s: ", d + 1, ShownPath(ImageName(facts.paths[d])).Text());
  if (dump.diskCount == 0) {
    line.Add("no disk");
  }
  for (int32_t p = 0; p < dump.diskCount; ++p) {
    const DumpDisk& disk = dump.disks[p];
    line.Add("%s", p > 0 ? ", " : "");
    const int32_t last = LastAlike(dump, p);
    if (last > p) {
      line.Add("positions %d to %d left out", p, last);
      // With disk 0 at position 0 and positions 1 to 3 left out alike, the line reads "disk 0,
      // positions 1 to 3 left out"; p becomes 3 and the loop ends or goes on at 4.
      p = last;
    } else if (disk.setDisk == kNotRecognised) {
      line.Add("left out");
    } else {
      line.Add("disk %d%s", disk.setDisk, disk.byContent ? " by its sectors" : "");
    }
    line.Add("%s", disk.foundAt >= 0 ? " past a broken header" : "");
  }
}

void FormatMatch(const MergeFacts& facts, int32_t d, int32_t p, int32_t last, char* text,
                 size_t capacity) {
  TextLine line(text, capacity);
  const DumpDisk& disk = facts.dumps[d].disks[p];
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
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kTooManyCopies) {
    line.Add("is left out: disk %d has %d copies already", disk.nearestDisk, kMaxCopies);
    return;
  }
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kNoReadableSector) {
    line.Add(
        "is left out: its boot sector names no disk of the set, and it holds no sector "
        "whose bytes are all read and not all one value");
    return;
  }
  if (disk.setDisk == kNotRecognised && disk.reason == LeftOutReason::kNoRecognisedDisk) {
    line.Add(
        "is left out: its boot sector names no disk of the set, and no dump holds a disk "
        "that its boot sector does name to compare it with");
    return;
  }
  // What gets here either joined by content or was left out for kTooFewShared. With 300 of 1000
  // readable sectors shared the ending is "under half"; nearestDisk serves both cases, being the
  // disk joined in the first.
  line.Add("shares %d of its %d readable sector%s with disk %d of the set", disk.shared,
           disk.readable, PluralEnding(disk.readable), disk.nearestDisk);
  if (disk.byContent) {
    line.Add(", and its boot sector names no disk of the set: taken as disk %d", disk.nearestDisk);
  } else {
    line.Add(", under half, and its boot sector names no disk of the set: left out");
  }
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
  // Clean, voted and unresolved add up to the sector total. Contested stands outside that sum,
  // being counted beside the tier and not in place of it.
  line.Add(
      ", header of dump %d: %d sector%s, %d clean from %d dump%s, %d contested, %d voted, "
      "%d unresolved",
      summary.sources.sources[summary.headerSource].dump + 1, summary.sectors,
      PluralEnding(summary.sectors), summary.clean, CountDumps(summary.cleanDumps),
      PluralEnding(CountDumps(summary.cleanDumps)), summary.contested, summary.voted,
      summary.unresolved);
  if (summary.leftOut > 0) {
    line.Add(", %d sector record%s past a track's room of %d left out", summary.leftOut,
             PluralEnding(summary.leftOut), kMaxTrackSectors);
  }
}

void FormatContest(const DiskSummary& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const Contest& first = disk.firstContest;
  // The TextLine has to be set up before this return: the callers reuse one buffer and look at its
  // first character to see whether there is a sentence.
  if (first.track < 0) {
    return;
  }
  // With five clean copies split two, two and one, agreeing is 2 and weighed 5; two is not more
  // than half, so the ending is the one for no majority.
  line.Add(
      "copies disagreed on %d sector%s, the first track %d (C %d H %d) R %d: %d of %d "
      "clean copies agree, %s",
      disk.contested, PluralEnding(disk.contested), first.track, TrackCylinder(first.track),
      TrackHead(first.track), first.sector.id.r, first.sector.agreeing, first.sector.weighed,
      first.sector.majority ? "the majority won" : "no majority: the earliest of the most won");
}

void FormatBootTrouble(const DiskSummary& disk, char* text, size_t capacity) {
  TextLine line(text, capacity);
  // An unresolved boot sector that is recognised all the same goes unmentioned; bootUnresolved
  // just picks the wording once recognition has failed.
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
    // A missing file prints 0 whatever its bytes field holds.
    line.Add("%-*s %d bytes", kStateWidth, key, file.state == FileState::kMissing ? 0 : file.bytes);
  }
  if (file.state == FileState::kDoubtful) {
    line.Add(", a sector marked by the imaging drive");
  }
  if (file.dumps != 0) {
    line.Add(", from ");
    AddDumps(line, file.dumps);
  }
}

void FormatReread(const Reread& reread, char* text, size_t capacity) {
  TextLine line(text, capacity);
  line.Add("track %d (C %d H %d)", reread.track, TrackCylinder(reread.track),
           TrackHead(reread.track));
}

void FormatVerdict(const MergeFacts& facts, char* text, size_t capacity) {
  TextLine line(text, capacity);
  const int32_t disks = facts.DisksMerged();
  // A disk can be counted as merged here while its files are not, since FilesComplete passes over
  // one whose boot sector was not recognised.
  line.Add("merged %s: %d disk%s of the set, %d of %d files complete",
           ShownPath(facts.output).Text(), disks, PluralEnding(disks), facts.FilesComplete(),
           kSetFileCount);
  if (!facts.Complete()) {
    line.Add("; the set is not whole");
  }
}

}  // namespace kalmido::merge
