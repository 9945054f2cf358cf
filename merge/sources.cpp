#include "merge/sources.h"

#include "set/recognition.h"

namespace kalmido::merge {

namespace {

bool AddSource(DiskSources& sources, const Source& source) {
  if (sources.count >= kMaxCopies) {
    return false;
  }
  sources.sources[sources.count++] = source;
  return true;
}

// A dump that holds an earlier dump's bytes, byte for byte, is a copy of
// it, no second read: its disks are not weighed.
bool RepeatsBytes(Dumps& dumps, int32_t d, TransferBuffer& buffer, FilePrint (&prints)[kMaxDumps]) {
  if (!MayHaveTwin(dumps.files, dumps.count, dumps.files[d])) {
    return false;
  }
  prints[d] = PrintFile(*dumps.images[d], buffer);
  const int32_t twin = SameBytesBefore(prints, dumps.witnesses, d);
  if (twin < 0) {
    return false;
  }
  dumps.witnesses[d] = Witness{Repeat::kSameBytes, twin};
  return true;
}

// The disks of dump d that their boot sectors recognise, as the gathering
// into scan recognised them.
void RecogniseDumpDisks(Dumps& dumps, int32_t d, TransferBuffer& buffer, ImageFacts& scan,
                        FilePrint (&prints)[kMaxDumps], MergeFacts& facts) {
  DumpFacts& dump = facts.dumps[d];
  FindDisksPastBrokenHeader(dumps, d, buffer, scan, dump);
  if (RepeatsBytes(dumps, d, buffer, prints)) {
    dump.diskCount = 0;
    return;
  }
  for (int32_t p = 0; p < dump.diskCount; ++p) {
    const DiskFacts& gathered = p < scan.diskCount ? scan.disks[p] : scan.found[p - scan.diskCount];
    dump.cutShort = dump.cutShort || gathered.CutShort();
    const int32_t disk = gathered.bootRecognisesAs;
    if (disk == kNotRecognised) {
      continue;
    }
    if (AddSource(facts.disks[disk].sources, Source{d, p})) {
      dump.disks[p].setDisk = disk;
    } else {
      dump.disks[p].reason = LeftOutReason::kTooManyCopies;
      dump.disks[p].nearestDisk = disk;
    }
  }
}

// How many of an unrecognised disk's sectors are readable (all their
// bytes, not filler), and how many of those each disk of the set holds
// byte for byte under the same track index and identifier, in one of its
// recognised copies.
struct Likeness {
  int32_t readable = 0;
  int32_t shared[kSetDiskCount] = {};
};

void CompareSector(Dumps& dumps, const MergeFacts& facts, int32_t track, const SectorId& id,
                   int32_t size, MatchBuffers& buffers, Likeness& likeness) {
  for (int32_t n = 0; n < kSetDiskCount; ++n) {
    const DiskSources& sources = facts.disks[n].sources;
    // One copy that holds the bytes is enough: the others need no reading.
    for (int32_t s = 0; s < sources.count; ++s) {
      const Copy other = ReadCopy(dumps, sources.sources[s], track, id, buffers.other);
      if (SameBytes(buffers.own, size, buffers.other, other.size)) {
        ++likeness.shared[n];
        break;
      }
    }
  }
}

Likeness CompareDisk(Dumps& dumps, const Source& own, const MergeFacts& facts,
                     MatchBuffers& buffers) {
  Likeness likeness;
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    int32_t leftOut = 0;
    const int32_t count = ListTrack(dumps, own, t, buffers.ids, leftOut);
    for (int32_t i = 0; i < count; ++i) {
      const SectorId id = buffers.ids[i];
      const Copy copy = ReadCopy(dumps, own, t, id, buffers.own);
      if (!copy.Full(id) || IsFiller(buffers.own, copy.size)) {
        continue;
      }
      ++likeness.readable;
      CompareSector(dumps, facts, t, id, copy.size, buffers, likeness);
    }
  }
  return likeness;
}

// The disk of the set, among those some dump holds recognised, that
// shares the most sectors with the disk, ties to the lower number, with
// the verdict on it.
void JudgeLikeness(const Likeness& likeness, const MergeFacts& facts, DumpDisk& result) {
  result.readable = likeness.readable;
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

// Which sources of each disk of the set hold the same disk bytes, as
// each source's twin: the first with its bytes.
void FindTwins(Dumps& dumps, TransferBuffer& buffer, DiskSources& sources) {
  FilePrint prints[kMaxCopies];
  for (int32_t s = 0; s < sources.count; ++s) {
    prints[s] = PrintSourceDisk(dumps, sources.sources[s], buffer);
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

void FindSources(Dumps& dumps, TransferBuffer& buffer, MatchBuffers& buffers, ImageFacts& scan,
                 MergeFacts& facts) {
  FilePrint prints[kMaxDumps];
  for (int32_t d = 0; d < dumps.count; ++d) {
    if (dumps.witnesses[d].Counts()) {
      RecogniseDumpDisks(dumps, d, buffer, scan, prints, facts);
    }
  }
  // Matches are judged against the recognised disks alone, and join
  // after them: a disk whose boot sector is damaged never wins a tie.
  for (int32_t d = 0; d < dumps.count; ++d) {
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      DumpDisk& disk = facts.dumps[d].disks[p];
      if (disk.setDisk == kNotRecognised && disk.reason != LeftOutReason::kTooManyCopies) {
        JudgeLikeness(CompareDisk(dumps, Source{d, p}, facts, buffers), facts, disk);
      }
    }
  }
  for (int32_t d = 0; d < dumps.count; ++d) {
    for (int32_t p = 0; p < facts.dumps[d].diskCount; ++p) {
      DumpDisk& disk = facts.dumps[d].disks[p];
      if (disk.byContent && !AddSource(facts.disks[disk.setDisk].sources, Source{d, p})) {
        disk.setDisk = kNotRecognised;
        disk.byContent = false;
        disk.reason = LeftOutReason::kTooManyCopies;
      }
    }
  }
  for (DiskSummary& disk : facts.disks) {
    FindTwins(dumps, buffer, disk.sources);
  }
}

}  // namespace kalmido::merge
