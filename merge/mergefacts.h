// What kalmido-merge weighs and finds: the dumps it reads, which of their
// disks are copies of which disk of the set, each sector of the merged
// disks with the copy that won it, and the summary the reports render.
// Plain data: the reports only read it, never the dumps.
#pragma once

#include <cstdint>

#include "console/messages.h"
#include "d88/d88image.h"
#include "report/words.h"
#include "set/catalogue.h"
#include "set/setgeometry.h"
#include "survey/facts.h"
#include "survey/witness.h"

namespace kalmido::merge {

// As many dumps as kalmido-info takes images. Dumps are kept by their
// index in the order given, and shown to a person numbered from 1.
constexpr int32_t kMaxDumps = 16;
// The copies of one disk of the set that are weighed: one from each dump,
// or several from a dump that holds the disk more than once.
constexpr int32_t kMaxCopies = kMaxDumps;
// The distinct sector identifiers a merged track holds, and the records of
// a dump's track that are looked at. A real track holds a few dozen; the
// rest of a longer one is left out and said.
constexpr int32_t kMaxTrackSectors = 256;

// A disk whose boot sector names no disk of the set joins one by its
// sectors only where it shares this many of them at least, and at least
// half of those it reads that are not filler: a blank disk shares a
// sector or two with any disk by chance.
constexpr int32_t kMinSharedSectors = 16;

// The disks a dump may hold: those of its chain, and as many again found
// past a broken header of it.
constexpr int32_t kMaxDumpDisks = 2 * d88::kMaxDisks;

// The first read of a dump that failed, and the disk of it that was
// selected then (kDiskChain: none yet, the read was of its disk chain).
struct DumpFailure {
  bool failed = false;
  int32_t disk = kDiskChain;
  d88::ReadError error;
};

// The dumps of a run, open for reading.
struct Dumps {
  int32_t count = 0;
  const char* paths[kMaxDumps] = {};
  d88::D88Image* images[kMaxDumps] = {};  // the reader of each
  // What stat said of each dump before it was opened, and which dumps
  // are reads of their own: a dump that is an earlier one's file is never
  // opened, one that holds an earlier one's bytes is read but not weighed.
  InputFile files[kMaxDumps] = {};
  Witness witnesses[kMaxDumps] = {};
  // The dumps decoded from a capture: their disks that are no copy of a
  // disk of the set are written as read.
  bool decoded[kMaxDumps] = {};
  // A reader answers for the disk selected alone, and the merge moves
  // between the disks of a dump: what failed on one is kept here.
  DumpFailure failures[kMaxDumps] = {};
  // The header offsets of the disks found past a broken header of each
  // dump, as kalmido-info finds them; they follow the chain's disks.
  int32_t foundCount[kMaxDumps] = {};
  int32_t foundAt[kMaxDumps][d88::kMaxDisks] = {};
};

// One copy of a disk of the set: the disk at position `disk` of a dump,
// counted on past the chain through the disks found past a broken header.
struct Source {
  int32_t dump = 0;
  int32_t disk = 0;
};

// A bit for the dump at index `dump`, in a set of dumps.
constexpr uint32_t DumpBit(int32_t dump) { return 1U << dump; }
// The dumps a set of them holds.
int32_t CountDumps(uint32_t dumps);

struct DiskSources {
  int32_t count = 0;
  Source sources[kMaxCopies] = {};
  // The first source whose disk holds the same bytes as each, itself when
  // none before it does: copies that agree only because they are one
  // disk copied are told apart from reads that agree.
  int8_t twins[kMaxCopies] = {};

  // The dumps the copies come from.
  uint32_t Dumps() const;
};

// Why a disk of a dump takes no part in the merge.
enum class LeftOutReason : uint8_t {
  kNoReadableSector,  // nothing but filler, or nothing at all
  kNoRecognisedDisk,  // no dump holds a disk recognised by its boot sector
  kTooFewShared,      // it shares under half its readable sectors with any
  kTooManyCopies,     // its disk of the set has kMaxCopies better copies
  kPastSpoolCap,      // it goes on past what is kept of a pipe
};

// What became of each disk of a dump: a disk of the set (kNotRecognised:
// left out, for `reason`), how it was matched, and for a match by content
// how many of its readable sectors it shares with the disk it joined or
// came nearest to.
struct DumpDisk {
  int32_t setDisk = kNotRecognised;
  bool byContent = false;
  LeftOutReason reason = LeftOutReason::kNoReadableSector;
  int32_t nearestDisk = kNotRecognised;
  int32_t shared = 0;
  int32_t readable = 0;
  int32_t clean = 0;    // of a disk compared by its sectors: those it holds cleanly
  int32_t sectors = 0;  // and every one its tracks list
  // Of a disk decoded from a capture that is no copy of a disk of the
  // set: its position in the merged image, written as read; -1 for none.
  int32_t writtenAt = -1;
  // Of a disk found past a broken header: its header's offset, and the
  // broken header's; -1 for a disk of the chain.
  int32_t foundAt = -1;
  int32_t brokenHeaderAt = -1;
};

struct DumpFacts {
  int32_t diskCount = 0;  // the chain's, then those found past a broken header
  DumpDisk disks[kMaxDumpDisks] = {};
  bool decoded = false;  // from a capture
  // Of its disks weighed: the file ends inside one, and the copies it
  // holds marked by the imaging drive, and lacks, of the merged sectors.
  bool cutShort = false;
  bool pipeCapped = false;  // a pipe that went on past what is kept of it
  int32_t marked = 0;
  int32_t missing = 0;
  // What kalmido-info says the dump looks like where it is no D88 image.
  ForeignFacts foreign;
};

// The four bytes that name a sector on its track, C, H, R and N, as the
// reader lists them and the writer writes them.
using SectorId = d88::SectorId;

// How a merged sector was decided: a copy read cleanly; no clean copy but
// a majority of three or more whole copies that agree byte for byte;
// neither.
enum class Tier : uint8_t { kClean, kVoted, kUnresolved };

// One identifier of a merged track and the copy that won it; the merged
// image holds that copy as it is, marks and all.
struct MergedSector {
  SectorId id;
  Tier tier = Tier::kUnresolved;
  bool contested = false;  // clean copies disagreed
  // Clean copies disagreed and none had a majority: the first copy stands,
  // chosen by nothing.
  bool undecided = false;
  // The majority rests on copies of one disk copied, not on reads that agree.
  bool twinsDecided = false;
  // Undecided, and each side of the tie is copies of one disk copied.
  bool twinSides = false;
  int8_t winner = 0;       // the disk's source that gave the copy
  int8_t weighed = 0;      // copies weighed: clean ones alone when there are any
  int8_t agreeing = 0;     // copies weighed that hold the winning bytes
  int8_t filler = 0;       // clean copies all one byte value, passed over for those with data
  d88::SectorMarks marks;  // the winning copy's
  int32_t size = 0;        // its data bytes

  // A person should read the track again for this sector.
  bool WantsReread() const { return tier == Tier::kUnresolved || undecided; }
};

struct MergedTrack {
  int32_t count = 0;
  int32_t leftOut = 0;  // identifiers or records past kMaxTrackSectors
  // Its count sectors, in the room of its disk's sectors.
  const MergedSector* sectors = nullptr;

  // The sector of the track that carries id; null where none does.
  const MergedSector* Find(const SectorId& id) const;
};

// A file of the set as a cut of the merged image finds it; its state in
// the words of kalmido-info.
struct MergedFile {
  char name[kOutputNameSize] = {};
  CutEntry entry = {};
  FileState state = FileState::kMissing;
  int32_t bytes = 0;   // bytes a cut of the merged image finds
  uint32_t dumps = 0;  // DumpBit(d): the dump at index d gave one of the sectors cut
  // DumpBit of the dump that gave sector k of its run to the merged disk;
  // 0 where it holds none.
  uint32_t sectorDumps[kLongestRunSectors] = {};
  // How sector k of its run was decided, where some dump held it.
  Tier sectorTiers[kLongestRunSectors] = {};
  bool sectorContested[kLongestRunSectors] = {};
  bool sectorUndecided[kLongestRunSectors] = {};
};

// A track of a merged disk to read again, and the files of the disk,
// by catalogue row, that a sector of it would settle.
struct Reread {
  int32_t track = 0;
  uint32_t files = 0;  // bit f: row f
  // An undecided sector of it is a tie between copies of one disk copied:
  // another read in the same drive may give the same again.
  bool twinSides = false;
};

// A bit for the file at catalogue row f.
constexpr uint32_t FileBit(int32_t f) { return 1U << f; }
static_assert(kMaxFilesPerDisk <= 32, "a file's bit fits");

// The first contested sector of a disk, for the sentence that names it.
struct Contest {
  int32_t track = -1;  // -1: no sector was contested
  MergedSector sector;
};

// What the report says of one merged disk of the set.
struct DiskSummary {
  bool present = false;
  DiskSources sources;
  int32_t headerSource = 0;  // the source whose header the merged disk carries
  int32_t sectors = 0;
  int32_t clean = 0;
  uint32_t cleanDumps = 0;  // DumpBit(d): the dump at index d gave a clean sector
  int32_t contested = 0;
  int32_t voted = 0;
  int32_t unresolved = 0;
  int32_t undecided = 0;        // contested without a majority
  int32_t twinsDecided = 0;     // contested, the majority of copies of one disk copied
  int32_t leftOut = 0;          // identifiers past a track's room
  bool bootRecognised = false;  // the merged boot sector makes it this disk
  bool bootUnresolved = false;
  Contest firstContest;
  Contest firstTwinsDecided;
  int32_t fileCount = 0;
  MergedFile files[kMaxFilesPerDisk];
  int32_t rereadCount = 0;
  Reread rereads[d88::kTrackCount];
};

struct MergeFacts {
  const char* output = nullptr;
  int32_t dumpCount = 0;
  const char* paths[kMaxDumps] = {};
  Witness witnesses[kMaxDumps] = {};
  DumpFacts dumps[kMaxDumps];
  DiskSummary disks[kSetDiskCount];

  int32_t DisksMerged() const;
  // The disks decoded from captures that are written as read after the
  // set's, and how many of their sectors are not held cleanly.
  int32_t DisksConverted() const;
  int32_t ConvertedUnclean() const;
  int32_t FilesComplete() const;
  // The merged image's files in a state.
  int32_t FilesIn(FileState state) const;
  // Every file of the set is complete in the merged image, and every disk
  // is one the extraction recognises.
  bool Complete() const;
  // The merged image's state in kalmido-info's words: incomplete where a
  // file is not all there (or its disk is passed over), else undecided
  // where reads disagree with no majority, else doubtful.
  VerdictState State() const;
  // What the run's status says: every file of the set complete, or, where
  // no dump holds a disk of the set, disks converted instead; and every
  // sector of a converted disk held cleanly.
  bool Succeeded() const;
};

// Calls visit(d, p) for the disk at position p of each dump d that is
// written as read, in the merged image's order.
template <typename Visit>
void ForEachConverted(const MergeFacts& facts, Visit&& visit) {
  for (int32_t d = 0; d < facts.dumpCount; ++d) {
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      if (facts.dumps[d].disks[p].writtenAt >= 0) {
        visit(d, p);
      }
    }
  }
}

// The cylinder and head of a track index, as a drive is told them.
constexpr int32_t TrackCylinder(int32_t track) { return track / 2; }
constexpr int32_t TrackHead(int32_t track) { return track % 2; }

}  // namespace kalmido::merge
