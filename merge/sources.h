// Which disks of the dumps are copies of which disk of the set: by the
// boot sector first, as the extraction recognises it; a disk that it does
// not recognise, by the sectors it shares with the disks that it does.
#pragma once

#include "console/globals.h"
#include "merge/dumpreads.h"
#include "merge/mergefacts.h"

namespace kalmido::merge {

// What matching by content keeps of the recognised disks: a print of
// each sector they hold readable, with its disk of the set, track and
// identifier, so that a disk to match is read once and compared through
// the prints, never by selecting the recognised disks again.
class SectorPrints {
 public:
  // Empties the table to its first page: the table is fixed storage, and
  // a run touches only the pages its prints fill, as the table doubles.
  void Clear();
  // False where the table is full: the sector is then not kept, and a
  // disk to match may share fewer sectors than it does.
  bool Insert(uint64_t print);
  bool Contains(uint64_t print) const;

 private:
  // Room for the sectors of many dumps of the set: their recognised
  // disks hold the same sector alike, and a print is kept once.
  static constexpr int32_t kMostBits = 17;
  static constexpr int32_t kFirstBits = 9;  // one page of slots
  static constexpr uint32_t kMostSlots = 1U << kMostBits;
  // Half full at most, so a lookup meets an empty slot soon.
  static constexpr int32_t kMostKept = kMostSlots / 2;
  uint32_t SlotOf(uint64_t print) const;
  // Doubles the slots in use, each print moved to its slot there.
  void Grow();

  int32_t bits_ = {};
  int32_t kept_ = {};
  uint64_t slots_[kMostSlots] = {};  // 0: empty; the first 2^bits_ in use
  uint64_t moving_[kMostKept] = {};  // the prints a doubling moves
};

// A disk of a dump that may be weighed as a copy of a disk of the set,
// and the sectors it holds cleanly, counted only where there are more
// such disks than copies weighed.
struct Candidate {
  Source source = {};
  int32_t clean = 0;
};

// Every disk of every dump could be a copy of one disk of the set.
constexpr int32_t kMaxCandidates = kMaxDumps * kMaxDumpDisks;

// How many of an unrecognised disk's sectors are readable (all their
// bytes, not filler), and how many of those each disk of the set holds
// byte for byte under the same track index and identifier, in one of its
// recognised copies; the clean sectors are counted on the way, for
// ranking the copies.
struct Likeness {
  int32_t sectors = 0;
  int32_t readable = 0;
  int32_t clean = 0;
  int32_t shared[kSetDiskCount] = {};
};

// A disk matched by its sectors whose every read of its tracks stayed
// inside its bytes, kept for the disks that hold the same bytes, whose
// reads are then its reads: its print and its likeness.
struct MatchedDisk {
  FilePrint print;
  Likeness likeness;
};

// The room that matching by content reads into, and the disks that may
// be weighed for each disk of the set, in dump order.
struct MatchBuffers {
  uint8_t bytes[kMaxCopyBytes] = {};
  SectorId ids[kMaxTrackSectors] = {};
  SectorPrints prints = {};
  int32_t candidateCount = 0;
  Candidate candidates[kMaxCandidates] = {};
  int32_t matchedCount = 0;
  MatchedDisk matched[kMaxCandidates] = {};
  int32_t awaitingCount = 0;
  int32_t awaitingSizes[kMaxCandidates] = {};  // of the disks still to be matched
  // The disks printed while they were matched, for the twins of the
  // disks weighed.
  int32_t printedCount = 0;
  Source printedDisks[kMaxCandidates] = {};
  FilePrint diskPrints[kMaxCandidates] = {};
};

// Fills facts.dumps and the sources of each disk of the set (facts.disks[n].sources),
// those recognised by their boot sector first, in dump order, then those
// matched by content. The disks of a dump are those of its chain, then
// those kalmido-info finds past a broken header of it, gathered into scan
// through the transfer buffer; a disk is recognised by its boot sector as
// the gathering recognised it. A disk decoded from a capture that is no
// copy of a disk of the set gets its place after the set's disks
// (writtenAt).
void FindSources(Dumps& dumps, TransferBuffer& buffer, MatchBuffers& buffers, ImageFacts& scan,
                 MergeFacts& facts);

}  // namespace kalmido::merge
