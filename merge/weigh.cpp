#include "merge/weigh.h"

#include <algorithm>

#include "survey/filecopies.h"
#include "survey/majority.h"

namespace kalmido::merge {

namespace {

// The copies taken in groups of identical bytes, in the order first met.
struct Grouping {
  int32_t groups = 0;
  int32_t taken = 0;
  int32_t firsts[kMaxCopies] = {};   // the first copy of each group
  int32_t members[kMaxCopies] = {};  // the copies of each group
  int32_t groupOf[kMaxCopies] = {};  // each copy's group; -1 when not taken
};

Grouping GroupCopies(const Copy* copies, const uint8_t* const* bytes, int32_t count,
                     const bool* taken) {
  Grouping grouping;
  for (int32_t i = 0; i < count; ++i) {
    grouping.groupOf[i] = -1;
    if (!taken[i]) {
      continue;
    }
    ++grouping.taken;
    int32_t g = 0;
    const int32_t* firsts = grouping.firsts;
    while (g < grouping.groups &&
           !SameBytes(bytes[firsts[g]], copies[firsts[g]].size, bytes[i], copies[i].size)) {
      ++g;
    }
    if (g == grouping.groups) {
      grouping.firsts[grouping.groups++] = i;
    }
    ++grouping.members[g];
    grouping.groupOf[i] = g;
  }
  return grouping;
}

// The bytes most of the copies taken hold: the first copy of the largest
// group of identical ones, groups met earlier winning ties.
struct Vote {
  int32_t winner = -1;
  int32_t weighed = 0;
  int32_t agreeing = 0;
  int32_t groups = 0;
};

Vote CountVotes(const Copy* copies, const uint8_t* const* bytes, int32_t count, const bool* taken) {
  const Grouping grouping = GroupCopies(copies, bytes, count, taken);
  Vote vote;
  vote.weighed = grouping.taken;
  vote.groups = grouping.groups;
  for (int32_t g = 0; g < grouping.groups; ++g) {
    if (grouping.members[g] > vote.agreeing) {
      vote.agreeing = grouping.members[g];
      vote.winner = grouping.firsts[g];
    }
  }
  return vote;
}

MergedSector Decided(const SectorId& id, Tier tier, const Vote& vote, const Copy* copies) {
  MergedSector sector;
  sector.id = id;
  sector.tier = tier;
  sector.winner = static_cast<int8_t>(vote.winner);
  sector.weighed = static_cast<int8_t>(vote.weighed);
  sector.agreeing = static_cast<int8_t>(vote.agreeing);
  sector.marks = copies[vote.winner].marks;
  sector.size = copies[vote.winner].size;
  return sector;
}

// The first of the copies taken; -1 when none is.
int32_t FirstTaken(const bool* taken, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (taken[i]) {
      return i;
    }
  }
  return -1;
}

// Every copy that holds the winning bytes is of one disk copied: the
// same bytes twice tell no more than once.
bool RestsOnTwins(const Ballot& ballot, const bool* taken, int32_t winner) {
  const Copy& won = ballot.copies[winner];
  for (int32_t i = 0; i < ballot.count; ++i) {
    if (taken[i] && i != winner && ballot.twins[i] != ballot.twins[winner] &&
        SameBytes(ballot.bytes[i], ballot.copies[i].size, ballot.bytes[winner], won.size)) {
      return false;
    }
  }
  return true;
}

// Every copy taken agrees with all the copies of its disk copied and with
// no other, and some disk is copied: a tie of copied disks, which another
// read in the same drive may only repeat.
bool SidesAreTwins(const Ballot& ballot, const bool* taken) {
  bool copied = false;
  for (int32_t i = 0; i < ballot.count; ++i) {
    for (int32_t j = i + 1; j < ballot.count; ++j) {
      if (!taken[i] || !taken[j]) {
        continue;
      }
      const bool twins = ballot.twins[i] == ballot.twins[j];
      const bool same =
          SameBytes(ballot.bytes[i], ballot.copies[i].size, ballot.bytes[j], ballot.copies[j].size);
      if (twins != same) {
        return false;
      }
      copied = copied || twins;
    }
  }
  return copied;
}

// The clean copies decide, by the one rule of a majority of reads; without
// one the sector is undecided, and the first clean copy weighed stands.
MergedSector DecideClean(const SectorId& id, const Ballot& ballot, bool* clean) {
  const Grouping grouping = GroupCopies(ballot.copies, ballot.bytes, ballot.count, clean);
  bool filler[kMaxCopies] = {};
  for (int32_t g = 0; g < grouping.groups; ++g) {
    const int32_t first = grouping.firsts[g];
    filler[g] = SectorIsFiller(ballot.bytes[first], ballot.copies[first].size);
  }
  const Majority majority = DecideByMajority(grouping.members, filler, grouping.groups);
  // The copies passed over as filler take no further part.
  for (int32_t i = 0; i < ballot.count; ++i) {
    clean[i] = clean[i] && Weighed(majority, filler, grouping.groupOf[i]);
  }
  Vote vote;
  vote.winner =
      majority.Decided() ? grouping.firsts[majority.group] : FirstTaken(clean, ballot.count);
  vote.weighed = majority.weighed;
  vote.agreeing = majority.agreeing;
  vote.groups = grouping.groups;
  MergedSector sector = Decided(id, Tier::kClean, vote, ballot.copies);
  const bool decided = majority.Decided();
  sector.contested = grouping.groups > 1;
  sector.filler = static_cast<int8_t>(majority.filler);
  sector.undecided = !decided;
  sector.twinsDecided =
      sector.contested && decided && vote.agreeing > 1 && RestsOnTwins(ballot, clean, vote.winner);
  sector.twinSides = !decided && SidesAreTwins(ballot, clean);
  return sector;
}

// A voted sector needs three copies at least: two that agree might share
// one fault of the drive.
constexpr int32_t kMinVotingCopies = 3;

// Merges the identifiers the sources list on a track into order: those of
// the source with the most first, in its order, the others after them as
// first met; the track's sectors are made in the disk's room from first on.
void OrderTrack(CopyBuffers& buffers, int32_t count, SectorShelf& room, int32_t first,
                MergedTrack& track) {
  int32_t most = 0;
  for (int32_t s = 1; s < count; ++s) {
    most = buffers.listed[s] > buffers.listed[most] ? s : most;
  }
  track.count = 0;
  track.sectors = room.Begin() + first;
  TrackIds& held = buffers.merged;
  held.Clear();
  auto take = [&track, &held, &room, first](const SectorId& id) {
    if (held.Contains(id)) {
      return;
    }
    if (track.count == kMaxTrackSectors) {
      ++track.leftOut;
      return;
    }
    held.Insert(id);
    room.Make(first + track.count++).id = id;
  };
  for (int32_t i = 0; i < buffers.listed[most]; ++i) {
    take(buffers.listings[most][i]);
  }
  for (int32_t s = 0; s < count; ++s) {
    for (int32_t i = 0; i < buffers.listed[s]; ++i) {
      take(buffers.listings[s][i]);
    }
  }
}

// The track's sectors in the order their copies are read into room: by
// the bytes their size codes ask for, then as stored, so that a huge
// record takes the room last.
void OrderBySize(const MergedTrack& track, int32_t (&order)[kMaxTrackSectors]) {
  const int32_t count = track.count;
  for (int32_t i = 0; i < count; ++i) {
    order[i] = i;
  }
  std::sort(order, order + count, [&track](int32_t a, int32_t b) {
    const int32_t aBytes = CopyBytesFor(track.sectors[a].id);
    const int32_t bBytes = CopyBytesFor(track.sectors[b].id);
    return aBytes != bBytes ? aBytes < bBytes : a < b;
  });
}

// Reads the source's copies of the track's sectors in the order given, as
// many as fit the room; those that do not are left to be read one by one.
void FillTrackCopies(Dumps& dumps, const Source& source, int32_t t, const MergedTrack& track,
                     const int32_t (&order)[kMaxTrackSectors], TrackCopies& copies) {
  int32_t used = 0;
  for (int32_t k = 0; k < track.count; ++k) {
    const int32_t i = order[k];
    copies.at[i] = TrackCopies::kNotHeld;
    const SectorId& id = track.sectors[i].id;
    const int32_t room = kMaxCopyBytes - used;
    if (CopyBytesFor(id) > room) {
      continue;
    }
    copies.copies[i] = ReadCopy(dumps, source, t, id, copies.room + used, room);
    // A record may hold more than its size code says: one that filled the
    // room may be cut short by it, and is read again on its own.
    if (copies.copies[i].size == room && room < kMaxCopyBytes) {
      continue;
    }
    copies.at[i] = used;
    used += copies.copies[i].size;
  }
}

// Sector i's copy in the source's copies, read now where it did not fit.
const uint8_t* CopyOf(Dumps& dumps, const Source& source, int32_t t, const MergedTrack& track,
                      int32_t i, TrackCopies& copies, Copy& copy) {
  if (copies.at[i] != TrackCopies::kNotHeld) {
    copy = copies.copies[i];
    return copies.room + copies.at[i];
  }
  copy = ReadCopy(dumps, source, t, track.sectors[i].id, copies.spill);
  return copies.spill;
}

// Lists the track of each source, once for sources of one dump whose
// track starts at one offset: those are one read of the same records.
void ListSources(Dumps& dumps, const DiskSources& sources, int32_t t, CopyBuffers& buffers) {
  const int32_t* starts = buffers.starts[t];
  for (int32_t s = 0; s < sources.count; ++s) {
    const Source& source = sources.sources[s];
    buffers.sameAs[s] = s;
    for (int32_t e = 0; e < s && starts[s] >= 0; ++e) {
      if (sources.sources[e].dump == source.dump && starts[e] == starts[s]) {
        buffers.sameAs[s] = buffers.sameAs[e];
        break;
      }
    }
    const int32_t same = buffers.sameAs[s];
    buffers.leftOut[s] = 0;
    if (same == s) {
      buffers.listed[s] = ListTrack(dumps, source, t, buffers.listings[s], buffers.leftOut[s]);
      continue;
    }
    buffers.listed[s] = buffers.listed[same];
    buffers.leftOut[s] = buffers.leftOut[same];
    std::copy(buffers.listings[same], buffers.listings[same] + buffers.listed[same],
              buffers.listings[s]);
  }
}

// Weighs track t, its sectors made in the disk's room from first on.
void WeighTrack(Dumps& dumps, const DiskSources& sources, int32_t t, int32_t first,
                CopyBuffers& buffers, MergedDisk& merged) {
  MergedTrack& track = merged.tracks[t];
  SourceCounts& counts = buffers.counts[t];
  ListSources(dumps, sources, t, buffers);
  track.leftOut = 0;
  for (int32_t s = 0; s < sources.count; ++s) {
    track.leftOut += buffers.leftOut[s];
  }
  OrderTrack(buffers, sources.count, merged.sectors, first, track);
  MergedSector* sectors = merged.sectors.Begin() + first;
  int32_t order[kMaxTrackSectors] = {};
  OrderBySize(track, order);
  for (int32_t s = 0; s < sources.count; ++s) {
    if (buffers.sameAs[s] == s) {
      FillTrackCopies(dumps, sources.sources[s], t, track, order, buffers.tracks[s]);
    }
  }
  counts = SourceCounts{};
  Copy copies[kMaxCopies];
  const uint8_t* bytes[kMaxCopies] = {};
  for (int32_t i = 0; i < track.count; ++i) {
    const SectorId id = track.sectors[i].id;
    for (int32_t s = 0; s < sources.count; ++s) {
      const int32_t same = buffers.sameAs[s];
      if (same == s) {
        bytes[s] = CopyOf(dumps, sources.sources[s], t, track, i, buffers.tracks[s], copies[s]);
      } else {
        bytes[s] = bytes[same];
        copies[s] = copies[same];
      }
      counts.clean[s] += copies[s].Clean(id) ? 1 : 0;
      counts.marked[s] += copies[s].present && copies[s].marks.Any() ? 1 : 0;
      counts.missing[s] += copies[s].present ? 0 : 1;
    }
    sectors[i] = WeighSector(id, Ballot{copies, bytes, sources.twins, sources.count});
  }
}

// Notes where each track of each source starts, a source's disk selected
// once for all its tracks.
void NoteTrackStarts(Dumps& dumps, const DiskSources& sources, CopyBuffers& buffers) {
  for (int32_t s = 0; s < sources.count; ++s) {
    for (int32_t t = 0; t < d88::kTrackCount; ++t) {
      buffers.starts[t][s] = TrackStart(dumps, sources.sources[s], t);
    }
  }
}

// An earlier track whose every source starts where track t's does, -1
// where none does: the walks, and so the copies and the weighing, are
// that track's again.
int32_t SameTrackBefore(const DiskSources& sources, int32_t t, const CopyBuffers& buffers) {
  const int32_t* starts = buffers.starts[t];
  for (int32_t earlier = 0; earlier < t; ++earlier) {
    if (std::equal(starts, starts + sources.count, buffers.starts[earlier])) {
      return earlier;
    }
  }
  return -1;
}

}  // namespace

MergedSector WeighSector(const SectorId& id, const Ballot& ballot) {
  bool clean[kMaxCopies] = {};
  bool whole[kMaxCopies] = {};
  bool present[kMaxCopies] = {};
  for (int32_t i = 0; i < ballot.count; ++i) {
    clean[i] = ballot.copies[i].Clean(id);
    whole[i] = ballot.copies[i].Full(id);
    present[i] = ballot.copies[i].present;
  }
  if (FirstTaken(clean, ballot.count) >= 0) {
    return DecideClean(id, ballot, clean);
  }
  // A copy short of its bytes has no say in what they are.
  const Vote votes = CountVotes(ballot.copies, ballot.bytes, ballot.count, whole);
  if (votes.weighed >= kMinVotingCopies && votes.agreeing * 2 > votes.weighed) {
    return Decided(id, Tier::kVoted, votes, ballot.copies);
  }
  // The first whole copy stands, with its marks, else the first there is:
  // nothing outweighs it.
  Vote first = votes;
  first.winner = FirstTaken(whole, ballot.count);
  if (first.winner < 0) {
    first.winner = std::max(FirstTaken(present, ballot.count), 0);
  }
  return Decided(id, Tier::kUnresolved, first, ballot.copies);
}

void WeighDisk(Dumps& dumps, const DiskSources& sources, CopyBuffers& buffers, MergedDisk& merged) {
  merged.sources = sources;
  for (int32_t s = 0; s < kMaxCopies; ++s) {
    merged.cleanCopies[s] = 0;
    merged.markedCopies[s] = 0;
    merged.missingCopies[s] = 0;
  }
  NoteTrackStarts(dumps, sources, buffers);
  int32_t made = 0;  // the sectors of the tracks weighed so far
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    const int32_t same = SameTrackBefore(sources, t, buffers);
    if (same < 0) {
      WeighTrack(dumps, sources, t, made, buffers, merged);
      made += merged.tracks[t].count;
    } else {
      merged.tracks[t] = merged.tracks[same];
      buffers.counts[t] = buffers.counts[same];
    }
    const SourceCounts& counts = buffers.counts[t];
    for (int32_t s = 0; s < sources.count; ++s) {
      merged.cleanCopies[s] += counts.clean[s];
      merged.markedCopies[s] += counts.marked[s];
      merged.missingCopies[s] += counts.missing[s];
    }
  }
}

}  // namespace kalmido::merge
