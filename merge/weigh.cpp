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
void OrderTrack(const TrackListing (&listings)[kMaxCopies], int32_t count, TrackIds& held,
                SectorShelf& room, int32_t first, MergedTrack& track) {
  int32_t most = 0;
  for (int32_t s = 1; s < count; ++s) {
    most = listings[s].listed > listings[most].listed ? s : most;
  }
  track.count = 0;
  track.sectors = room.Begin() + first;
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
  for (int32_t i = 0; i < listings[most].listed; ++i) {
    take(listings[most].ids[i]);
  }
  for (int32_t s = 0; s < count; ++s) {
    for (int32_t i = 0; i < listings[s].listed; ++i) {
      take(listings[s].ids[i]);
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

// A batch of tracks, from track `first` on.
struct Batch {
  int32_t first = 0;
  int32_t count = 0;
};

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

// Notes for each track of the batch the track it repeats, and for each
// source the source whose copies of it its own are.
void NoteSameReads(const DiskSources& sources, const Batch& batch, CopyBuffers& buffers) {
  for (int32_t b = 0; b < batch.count; ++b) {
    const int32_t t = batch.first + b;
    buffers.repeats[b] = SameTrackBefore(sources, t, buffers);
    const int32_t* starts = buffers.starts[t];
    for (int32_t s = 0; s < sources.count; ++s) {
      buffers.sameAs[b][s] = s;
      for (int32_t e = 0; e < s && starts[s] >= 0; ++e) {
        if (sources.sources[e].dump == sources.sources[s].dump && starts[e] == starts[s]) {
          buffers.sameAs[b][s] = buffers.sameAs[b][e];
          break;
        }
      }
    }
  }
}

// Lists every track of the batch that repeats none, source by source, so
// that each source's disk is visited once for the batch; a source that
// reads another's records takes that one's listing.
void ListBatch(Dumps& dumps, const DiskSources& sources, const Batch& batch, CopyBuffers& buffers) {
  for (int32_t s = 0; s < sources.count; ++s) {
    for (int32_t b = 0; b < batch.count; ++b) {
      if (buffers.repeats[b] >= 0) {
        continue;
      }
      TrackListing& listing = buffers.listings[b][s];
      const int32_t same = buffers.sameAs[b][s];
      if (same != s) {
        listing = buffers.listings[b][same];
        continue;
      }
      listing.leftOut = 0;
      listing.listed =
          ListTrack(dumps, sources.sources[s], batch.first + b, listing.ids, listing.leftOut);
    }
  }
}

// Reads the source's copies of the batch's tracks that repeat none, each
// track's in the order given, as many as fit the room; those that do not
// are left to be read one by one.
void FillBatch(Dumps& dumps, int32_t s, const Source& source, const Batch& batch,
               const MergedDisk& merged, const int32_t (&orders)[kBatchTracks][kMaxTrackSectors],
               CopyBuffers& buffers) {
  SourceCopies& copies = buffers.sources[s];
  int32_t used = 0;
  for (int32_t b = 0; b < batch.count; ++b) {
    if (buffers.repeats[b] >= 0 || buffers.sameAs[b][s] != s) {
      continue;
    }
    const int32_t t = batch.first + b;
    const MergedTrack& track = merged.tracks[t];
    for (int32_t k = 0; k < track.count; ++k) {
      const int32_t i = orders[b][k];
      const int32_t c = buffers.firstCopy[b] + i;
      copies.at[c] = SourceCopies::kNotHeld;
      const SectorId& id = track.sectors[i].id;
      const int32_t room = SourceCopies::kRoomSize - used;
      const int32_t capacity = std::min(room, kMaxCopyBytes);
      if (CopyBytesFor(id) > capacity) {
        continue;
      }
      Copy& copy = copies.copies[c];
      copy = ReadCopy(dumps, source, t, id, copies.room + used, capacity);
      // A record may hold more than its size code says: one that filled
      // the room may be cut short by it, and is read again on its own.
      if (copy.size == capacity && capacity < kMaxCopyBytes) {
        continue;
      }
      copies.at[c] = used;
      used += copy.size;
    }
  }
}

// The copy of the batch's sector c, on track t, in the source's copies,
// read now where it did not fit.
const uint8_t* CopyOf(Dumps& dumps, const Source& source, int32_t t, const SectorId& id, int32_t c,
                      SourceCopies& copies, Copy& copy) {
  if (copies.at[c] != SourceCopies::kNotHeld) {
    copy = copies.copies[c];
    return copies.room + copies.at[c];
  }
  copy = ReadCopy(dumps, source, t, id, copies.spill);
  return copies.spill;
}

// Weighs every sector of batch track b, whose copies are read.
void WeighTrack(Dumps& dumps, const DiskSources& sources, const Batch& batch, int32_t b,
                CopyBuffers& buffers, MergedDisk& merged) {
  const int32_t t = batch.first + b;
  const MergedTrack& track = merged.tracks[t];
  const auto first = static_cast<int32_t>(track.sectors - merged.sectors.Begin());
  SourceCounts& counts = buffers.counts[t];
  counts = SourceCounts{};
  Copy copies[kMaxCopies];
  const uint8_t* bytes[kMaxCopies] = {};
  for (int32_t i = 0; i < track.count; ++i) {
    const SectorId id = track.sectors[i].id;
    for (int32_t s = 0; s < sources.count; ++s) {
      const int32_t same = buffers.sameAs[b][s];
      if (same == s) {
        bytes[s] = CopyOf(dumps, sources.sources[s], t, id, buffers.firstCopy[b] + i,
                          buffers.sources[s], copies[s]);
      } else {
        bytes[s] = bytes[same];
        copies[s] = copies[same];
      }
      counts.clean[s] += copies[s].Clean(id) ? 1 : 0;
      counts.marked[s] += copies[s].present && copies[s].marks.Any() ? 1 : 0;
      counts.missing[s] += copies[s].present ? 0 : 1;
    }
    merged.sectors[first + i] =
        WeighSector(id, Ballot{copies, bytes, sources.twins, sources.count});
  }
}

// Weighs the batch's tracks: lists them, orders each merged track, reads
// each source's copies of them all, then weighs sector by sector; a track
// that repeats an earlier one takes its weighing. made counts the sectors
// of the disk's tracks weighed so far.
void WeighBatch(Dumps& dumps, const DiskSources& sources, const Batch& batch, CopyBuffers& buffers,
                MergedDisk& merged, int32_t& made) {
  NoteSameReads(sources, batch, buffers);
  ListBatch(dumps, sources, batch, buffers);
  int32_t orders[kBatchTracks][kMaxTrackSectors] = {};
  const int32_t batchFirst = made;
  for (int32_t b = 0; b < batch.count; ++b) {
    if (buffers.repeats[b] >= 0) {
      continue;
    }
    buffers.firstCopy[b] = made - batchFirst;
    MergedTrack& track = merged.tracks[batch.first + b];
    track.leftOut = 0;
    for (int32_t s = 0; s < sources.count; ++s) {
      track.leftOut += buffers.listings[b][s].leftOut;
    }
    OrderTrack(buffers.listings[b], sources.count, buffers.merged, merged.sectors, made, track);
    made += track.count;
    OrderBySize(track, orders[b]);
  }
  for (int32_t s = 0; s < sources.count; ++s) {
    FillBatch(dumps, s, sources.sources[s], batch, merged, orders, buffers);
  }
  for (int32_t b = 0; b < batch.count; ++b) {
    const int32_t t = batch.first + b;
    const int32_t same = buffers.repeats[b];
    if (same < 0) {
      WeighTrack(dumps, sources, batch, b, buffers, merged);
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
  for (int32_t t = 0; t < d88::kTrackCount; t += kBatchTracks) {
    const Batch batch{t, std::min(kBatchTracks, d88::kTrackCount - t)};
    WeighBatch(dumps, sources, batch, buffers, merged, made);
  }
}

}  // namespace kalmido::merge
