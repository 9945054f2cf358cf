#include "merge/sources.h"

#include <algorithm>

#include "set/recognition.h"
#include "survey/filecopies.h"

namespace kalmido::merge {

namespace {

// The same for track t alone.
template <typename Visit, typename Listed>
void ForEachCopyOnTrack(Dumps& dumps, const Source& source, int32_t t, MatchBuffers& buffers,
                        Visit&& visit, Listed&& listed) {
  int32_t leftOut = 0;
  const int32_t count = ListTrack(dumps, source, t, buffers.ids, leftOut);
  listed(t);
  for (int32_t i = 0; i < count; ++i) {
    const SectorId id = buffers.ids[i];
    visit(t, id, ReadCopy(dumps, source, t, id, buffers.bytes, BytesToTellFull(id)));
  }
}

// Calls listed(track) once each track of the source's disk is listed,
// then visit(track, id, copy) for every copy it holds of an identifier the
// track lists, its bytes in buffers.bytes where it is full: matching and
// ranking look at no other copy's bytes.
template <typename Visit, typename Listed>
void ForEachTrackCopy(Dumps& dumps, const Source& source, MatchBuffers& buffers, Visit&& visit,
                      Listed&& listed) {
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    ForEachCopyOnTrack(dumps, source, t, buffers, visit, listed);
  }
}

template <typename Visit>
void ForEachCopy(Dumps& dumps, const Source& source, MatchBuffers& buffers, Visit&& visit) {
  ForEachTrackCopy(dumps, source, buffers, visit, [](int32_t) {});
}

// The sectors track t of the source's disk holds cleanly.
int32_t CountCleanOnTrack(Dumps& dumps, const Source& source, int32_t t, MatchBuffers& buffers) {
  int32_t clean = 0;
  ForEachCopyOnTrack(
      dumps, source, t, buffers,
      [&clean](int32_t, const SectorId& id, const Copy& copy) { clean += copy.Clean(id) ? 1 : 0; },
      [](int32_t) {});
  return clean;
}

// The sectors the source's disk holds cleanly; a track that starts where
// an earlier one does holds what that one holds.
int32_t CountClean(Dumps& dumps, const Source& source, MatchBuffers& buffers) {
  int32_t starts[d88::kTrackCount];
  int32_t cleanOn[d88::kTrackCount];
  int32_t clean = 0;
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    starts[t] = TrackStart(dumps, source, t);
    const int32_t* same = std::find(starts, starts + t, starts[t]);
    cleanOn[t] = starts[t] < 0        ? 0
                 : same != starts + t ? cleanOn[same - starts]
                                      : CountCleanOnTrack(dumps, source, t, buffers);
    clean += cleanOn[t];
  }
  return clean;
}

// Takes the candidates of one kind for disk n of the set into its sources,
// as many as there is room for: where there are more, those with the most
// clean sectors, ties to the earlier, and the rest left out. The ones
// taken keep their dump order.
void TakeCandidates(Dumps& dumps, int32_t n, MatchBuffers& buffers, MergeFacts& facts) {
  DiskSources& sources = facts.disks[n].sources;
  Candidate* candidates = buffers.candidates;
  const int32_t count = buffers.candidateCount;
  const int32_t room = kMaxCopies - sources.count;
  bool taken[kMaxCandidates] = {};
  if (count <= room) {
    std::fill(taken, taken + count, true);
  } else {
    int32_t order[kMaxCandidates];
    for (int32_t c = 0; c < count; ++c) {
      const Source& source = candidates[c].source;
      const DumpDisk& disk = facts.dumps[source.dump].disks[source.disk];
      // A disk matched by its sectors was counted as it was compared.
      candidates[c].clean = disk.byContent ? disk.clean : CountClean(dumps, source, buffers);
      order[c] = c;
    }
    // Ties go to the earlier by its place, not by a stable sort, which
    // would take room for its merging from the heap.
    std::sort(order, order + count, [candidates](int32_t a, int32_t b) {
      return candidates[a].clean != candidates[b].clean ? candidates[a].clean > candidates[b].clean
                                                        : a < b;
    });
    for (int32_t k = 0; k < room; ++k) {
      taken[order[k]] = true;
    }
  }
  for (int32_t c = 0; c < count; ++c) {
    const Source& source = candidates[c].source;
    DumpDisk& disk = facts.dumps[source.dump].disks[source.disk];
    if (taken[c]) {
      sources.sources[sources.count++] = source;
      continue;
    }
    disk.setDisk = kNotRecognised;
    disk.byContent = false;
    disk.reason = LeftOutReason::kTooManyCopies;
    disk.nearestDisk = n;
  }
}

// Gathers the disks of the dumps that are disk n of the set by their boot
// sectors (byContent false) or by their sectors, and takes the best.
void TakeDisksOf(Dumps& dumps, int32_t n, bool byContent, MatchBuffers& buffers,
                 MergeFacts& facts) {
  buffers.candidateCount = 0;
  for (int32_t d = 0; d < dumps.count; ++d) {
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      const DumpDisk& disk = facts.dumps[d].disks[p];
      if (disk.setDisk == n && disk.byContent == byContent) {
        buffers.candidates[buffers.candidateCount++] = Candidate{Source{d, p}, 0};
      }
    }
  }
  TakeCandidates(dumps, n, buffers, facts);
}

// A dump that holds an earlier dump's bytes, byte for byte, is a copy of
// it, no second read: its disks are not weighed. It is printed before it
// is gathered, the failure of its open kept first; a print that cannot be
// taken only leaves it a read of its own.
bool RepeatsBytes(Dumps& dumps, int32_t d, TransferBuffer& buffer, FilePrint (&prints)[kMaxDumps]) {
  if (!MayHaveTwin(dumps.files, dumps.count, dumps.files[d])) {
    return false;
  }
  d88::D88Image& image = *dumps.images[d];
  KeepFailure(dumps, d);
  prints[d] = PrintFile(image, buffer);
  image.StartReads();
  const int32_t twin = SameBytesBefore(prints, dumps.witnesses, d);
  if (twin < 0) {
    return false;
  }
  dumps.witnesses[d] = Witness{Repeat::kSameBytes, twin};
  return true;
}

// A copy of dump twin, byte for byte, found what twin's gathering found:
// the same foreign look and the same disks past a broken header.
void TakeTwinsGathering(Dumps& dumps, int32_t d, int32_t twin, MergeFacts& facts) {
  facts.dumps[d].foreign = facts.dumps[twin].foreign;
  facts.dumps[d].diskCount = 0;
  dumps.foundCount[d] = dumps.foundCount[twin];
  for (int32_t k = 0; k < dumps.foundCount[twin]; ++k) {
    dumps.foundAt[d][k] = dumps.foundAt[twin][k];
  }
}

// The disks of dump d that their boot sectors recognise, as the gathering
// into scan recognised them.
void RecogniseDumpDisks(Dumps& dumps, int32_t d, TransferBuffer& buffer, ImageFacts& scan,
                        FilePrint (&prints)[kMaxDumps], MergeFacts& facts) {
  DumpFacts& dump = facts.dumps[d];
  if (RepeatsBytes(dumps, d, buffer, prints)) {
    TakeTwinsGathering(dumps, d, dumps.witnesses[d].of, facts);
    return;
  }
  FindDisksPastBrokenHeader(dumps, d, buffer, scan, dump);
  const d88::D88Image& image = *dumps.images[d];
  dump.pipeCapped = image.ReachedSpoolCap();
  for (int32_t p = 0; p < dump.diskCount; ++p) {
    const DiskFacts& gathered = p < scan.diskCount ? scan.disks[p] : scan.found[p - scan.diskCount];
    // A disk of a pipe that goes on past what is kept of it is junk that
    // follows the dump, as the checker passes over it, not a failed read.
    if (dump.pipeCapped &&
        gathered.offset + static_cast<int64_t>(gathered.storedSize) > image.GetFileSize()) {
      dump.disks[p].reason = LeftOutReason::kPastSpoolCap;
      continue;
    }
    dump.cutShort = dump.cutShort || gathered.CutShort();
    const int32_t disk = gathered.bootRecognisesAs;
    dump.disks[p].setDisk = disk;
  }
}

// The print of one sector with what names it: its disk of the set,
// track, identifier and the print of its bytes, taken once for all four
// disks. A print that two sectors share by chance only joins a disk that
// the weighing then compares byte for byte, and a disk made to share
// sectors can copy them.
uint64_t PrintOfBytes(const uint8_t* bytes, int32_t size) {
  BytePrinter printer;
  printer.Take(bytes, static_cast<size_t>(size));
  uint64_t lanes[2] = {};
  printer.Finish(static_cast<uint64_t>(size), lanes);
  return lanes[0];
}

// Spreads every bit of a word over all of it (the finaliser of
// splitmix64): what names a sector and its bytes' print combine in one
// step each, a print looked up four times for every sector matched.
uint64_t Spread(uint64_t word) {
  constexpr uint64_t kFirstMultiplier = 0xBF58476D1CE4E5B9ULL;
  constexpr uint64_t kSecondMultiplier = 0x94D049BB133111EBULL;
  constexpr int kShifts[] = {30, 27, 31};
  word = (word ^ (word >> kShifts[0])) * kFirstMultiplier;
  word = (word ^ (word >> kShifts[1])) * kSecondMultiplier;
  return word ^ (word >> kShifts[2]);
}

uint64_t PrintSector(int32_t disk, int32_t track, const SectorId& id, uint64_t bytes) {
  constexpr int kDiskShift = 56;
  constexpr int kTrackShift = 32;
  const uint64_t named = static_cast<uint64_t>(disk) << kDiskShift |
                         static_cast<uint64_t>(track) << kTrackShift | id.Word();
  const uint64_t print = Spread(bytes ^ Spread(named));
  return print == 0 ? 1 : print;  // 0 marks an empty slot
}

// Calls visit(track, id, size) for every sector of the source's disk whose
// bytes are all read and not all one value, its bytes in buffers.bytes.
template <typename Visit>
void ForEachReadableSector(Dumps& dumps, const Source& source, MatchBuffers& buffers,
                           Visit&& visit) {
  ForEachCopy(dumps, source, buffers, [&](int32_t track, const SectorId& id, const Copy& copy) {
    if (copy.Full(id) && !SectorIsFiller(buffers.bytes, copy.size)) {
      visit(track, id, copy.size);
    }
  });
}

// Keeps the prints of every readable sector of every recognised disk.
void KeepRecognisedPrints(Dumps& dumps, const MergeFacts& facts, MatchBuffers& buffers) {
  buffers.prints.Clear();
  for (int32_t n = 0; n < kSetDiskCount; ++n) {
    const DiskSources& sources = facts.disks[n].sources;
    for (int32_t s = 0; s < sources.count; ++s) {
      ForEachReadableSector(
          dumps, sources.sources[s], buffers, [&](int32_t track, const SectorId& id, int32_t size) {
            buffers.prints.Insert(PrintSector(n, track, id, PrintOfBytes(buffers.bytes, size)));
          });
    }
  }
}

// A disk of a dump still to be matched by its sectors.
bool AwaitsMatching(const DumpDisk& disk) {
  return disk.setDisk == kNotRecognised && disk.reason != LeftOutReason::kTooManyCopies &&
         disk.reason != LeftOutReason::kPastSpoolCap;
}

// Notes how many bytes each disk still to be matched holds: only disks of
// one size may hold the same bytes, and only those are printed.
void NoteAwaitingSizes(Dumps& dumps, const MergeFacts& facts, MatchBuffers& buffers) {
  buffers.matchedCount = 0;
  buffers.printedCount = 0;
  buffers.awaitingCount = 0;
  for (int32_t d = 0; d < dumps.count; ++d) {
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      if (AwaitsMatching(facts.dumps[d].disks[p])) {
        buffers.awaitingSizes[buffers.awaitingCount++] = SourceDiskSpan(dumps, Source{d, p}).size;
      }
    }
  }
}

// Two disks still to be matched hold size bytes.
bool SizeIsShared(const MatchBuffers& buffers, int32_t size) {
  const int32_t* sizes = buffers.awaitingSizes;
  return std::count(sizes, sizes + buffers.awaitingCount, size) > 1;
}

// Whether every read of track t of the source's disk, whose bytes lie in
// span, stays inside them: an absent track reads none.
bool ReadsStayIn(Dumps& dumps, const Source& source, int32_t t, const FileSpan& span) {
  const int32_t reach = TrackReach(dumps, source, t);
  return reach == 0 || (reach != d88::D88Image::kReachesEnd && span.offset >= 0 &&
                        reach >= span.offset && reach - span.offset <= span.size);
}

// The disk's likeness, and whether every read of its tracks stayed inside
// its bytes in span.
Likeness CompareDisk(Dumps& dumps, const Source& own, const FileSpan& span, MatchBuffers& buffers,
                     bool& stayedIn) {
  Likeness likeness;
  stayedIn = true;
  const auto listed = [&](int32_t track) {
    stayedIn = stayedIn && ReadsStayIn(dumps, own, track, span);
  };
  const auto compare = [&](int32_t track, const SectorId& id, const Copy& copy) {
    ++likeness.sectors;
    likeness.clean += copy.Clean(id) ? 1 : 0;
    if (!copy.Full(id) || SectorIsFiller(buffers.bytes, copy.size)) {
      return;
    }
    ++likeness.readable;
    const uint64_t bytes = PrintOfBytes(buffers.bytes, copy.size);
    for (int32_t n = 0; n < kSetDiskCount; ++n) {
      likeness.shared[n] += buffers.prints.Contains(PrintSector(n, track, id, bytes)) ? 1 : 0;
    }
  };
  ForEachTrackCopy(dumps, own, buffers, compare, listed);
  return likeness;
}

// The disk's likeness: that of a disk matched before whose bytes are its
// own, where every read of that one's tracks stayed inside them, so that
// the same reads of this one read the same bytes; else compared, and kept
// for the disks after it.
Likeness MatchDisk(Dumps& dumps, const Source& own, TransferBuffer& buffer, MatchBuffers& buffers) {
  const FileSpan span = SourceDiskSpan(dumps, own);
  // Only a disk of a size another shares is printed. Offsets past what
  // the reader addresses could end a walk of one disk that the other's
  // goes on with.
  const bool addressed = SizeIsShared(buffers, span.size) && span.offset >= 0 &&
                         span.size <= d88::kMaxOffset - span.offset;
  const FilePrint print = addressed ? PrintSourceDisk(dumps, own, buffer) : FilePrint{};
  if (print.known) {
    buffers.printedDisks[buffers.printedCount] = own;
    buffers.diskPrints[buffers.printedCount++] = print;
  }
  for (int32_t k = 0; addressed && k < buffers.matchedCount; ++k) {
    if (SamePrint(buffers.matched[k].print, print)) {
      return buffers.matched[k].likeness;
    }
  }
  bool stayedIn = false;
  const Likeness likeness = CompareDisk(dumps, own, span, buffers, stayedIn);
  if (addressed && stayedIn && print.known && buffers.matchedCount < kMaxCandidates) {
    buffers.matched[buffers.matchedCount++] = MatchedDisk{print, likeness};
  }
  return likeness;
}

// The disk of the set, among those some dump holds recognised, that
// shares the most sectors with the disk, ties to the lower number, with
// the verdict on it.
void JudgeLikeness(const Likeness& likeness, const MergeFacts& facts, DumpDisk& result) {
  result.sectors = likeness.sectors;
  result.readable = likeness.readable;
  result.clean = likeness.clean;
  bool anyRecognised = false;
  for (int32_t n = 0; n < kSetDiskCount; ++n) {
    if (facts.disks[n].sources.count == 0) {
      continue;
    }
    anyRecognised = true;
    if (result.nearestDisk == kNotRecognised || likeness.shared[n] > result.shared) {
      result.nearestDisk = n;
      result.shared = likeness.shared[n];
    }
  }
  if (likeness.readable == 0) {
    result.reason = LeftOutReason::kNoReadableSector;
  } else if (!anyRecognised) {
    result.reason = LeftOutReason::kNoRecognisedDisk;
  } else if (result.shared < kMinSharedSectors || result.shared * 2 < likeness.readable) {
    result.reason = LeftOutReason::kTooFewShared;
  } else {
    result.setDisk = result.nearestDisk;
    result.byContent = true;
  }
}

// Places each disk decoded from a capture that, matched, is still no copy
// of a disk of the set after the set's disks, in dump order: a capture of
// any disk is converted. A D88 dump's such disk stays left out, as the
// dump itself holds it already.
void PlaceConvertedDisks(const Dumps& dumps, MergeFacts& facts) {
  int32_t position = 0;
  for (const DiskSummary& disk : facts.disks) {
    position += disk.sources.count > 0 ? 1 : 0;
  }
  for (int32_t d = 0; d < dumps.count; ++d) {
    DumpFacts& dump = facts.dumps[d];
    dump.decoded = dumps.decoded[d];
    for (int32_t p = 0; dump.decoded && dumps.witnesses[d].Counts() && p < dump.diskCount; ++p) {
      DumpDisk& disk = dump.disks[p];
      disk.writtenAt = AwaitsMatching(disk) ? position++ : -1;
    }
  }
}

// The print of the source's disk: as taken while it was matched, if it was.
FilePrint PrintOf(Dumps& dumps, const Source& source, TransferBuffer& buffer,
                  const MatchBuffers& buffers) {
  for (int32_t k = 0; k < buffers.printedCount; ++k) {
    const Source& printed = buffers.printedDisks[k];
    if (printed.dump == source.dump && printed.disk == source.disk) {
      return buffers.diskPrints[k];
    }
  }
  return PrintSourceDisk(dumps, source, buffer);
}

// Which sources of each disk of the set hold the same disk bytes, as
// each source's twin: the first with its bytes.
void FindTwins(Dumps& dumps, TransferBuffer& buffer, const MatchBuffers& buffers,
               DiskSources& sources) {
  sources.twins[0] = 0;
  // One copy has no twin, and its disk needs no print.
  if (sources.count < 2) {
    return;
  }
  FilePrint prints[kMaxCopies];
  for (int32_t s = 0; s < sources.count; ++s) {
    prints[s] = PrintOf(dumps, sources.sources[s], buffer, buffers);
    sources.twins[s] = static_cast<int8_t>(s);
    for (int32_t t = 0; t < s; ++t) {
      if (SamePrint(prints[t], prints[s])) {
        sources.twins[s] = static_cast<int8_t>(t);
        break;
      }
    }
  }
}

}  // namespace

void SectorPrints::Clear() {
  bits_ = kFirstBits;
  kept_ = 0;
  std::fill(slots_, slots_ + (1U << bits_), 0U);
}

uint32_t SectorPrints::SlotOf(uint64_t print) const {
  return static_cast<uint32_t>(print >> (64 - bits_));
}

void SectorPrints::Grow() {
  const uint32_t slots = 1U << bits_;
  int32_t moved = 0;
  for (uint32_t slot = 0; slot < slots; ++slot) {
    if (slots_[slot] != 0) {
      moving_[moved++] = slots_[slot];
    }
  }
  ++bits_;
  std::fill(slots_, slots_ + (1U << bits_), 0U);
  kept_ = 0;
  for (int32_t k = 0; k < moved; ++k) {
    Insert(moving_[k]);
  }
}

bool SectorPrints::Insert(uint64_t print) {
  uint32_t slot = SlotOf(print);
  const uint32_t mask = (1U << bits_) - 1;
  while (slots_[slot] != 0) {
    if (slots_[slot] == print) {
      return true;
    }
    slot = (slot + 1) & mask;
  }
  if (kept_ == kMostKept) {
    return false;
  }
  if (kept_ == static_cast<int32_t>(mask / 2) && bits_ < kMostBits) {
    Grow();
    return Insert(print);
  }
  slots_[slot] = print;
  ++kept_;
  return true;
}

bool SectorPrints::Contains(uint64_t print) const {
  uint32_t slot = SlotOf(print);
  const uint32_t mask = (1U << bits_) - 1;
  while (slots_[slot] != 0) {
    if (slots_[slot] == print) {
      return true;
    }
    slot = (slot + 1) & mask;
  }
  return false;
}

void FindSources(Dumps& dumps, TransferBuffer& buffer, MatchBuffers& buffers, ImageFacts& scan,
                 MergeFacts& facts) {
  FilePrint prints[kMaxDumps];
  for (int32_t d = 0; d < dumps.count; ++d) {
    if (dumps.witnesses[d].Counts()) {
      RecogniseDumpDisks(dumps, d, buffer, scan, prints, facts);
    }
  }
  // Where more disks are one disk of the set than are weighed, the best
  // are: those recognised by their boot sectors first.
  for (int32_t n = 0; n < kSetDiskCount; ++n) {
    TakeDisksOf(dumps, n, false, buffers, facts);
  }
  // Matches are judged against the recognised disks alone, and join
  // after them: a disk whose boot sector is damaged never wins a tie.
  bool kept = false;
  NoteAwaitingSizes(dumps, facts, buffers);
  for (int32_t d = 0; d < dumps.count; ++d) {
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      DumpDisk& disk = facts.dumps[d].disks[p];
      if (!AwaitsMatching(disk)) {
        continue;
      }
      if (!kept) {
        KeepRecognisedPrints(dumps, facts, buffers);
        kept = true;
      }
      JudgeLikeness(MatchDisk(dumps, Source{d, p}, buffer, buffers), facts, disk);
    }
  }
  for (int32_t n = 0; n < kSetDiskCount; ++n) {
    TakeDisksOf(dumps, n, true, buffers, facts);
  }
  for (DiskSummary& disk : facts.disks) {
    FindTwins(dumps, buffer, buffers, disk.sources);
  }
  PlaceConvertedDisks(dumps, facts);
}

}  // namespace kalmido::merge
