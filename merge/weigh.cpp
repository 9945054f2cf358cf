#include "merge/weigh.h"

namespace kalmido::merge {

namespace {

// The bytes most of the copies taken hold: the first copy of the largest
// group of identical ones, groups met earlier winning ties.
struct Vote {
  int32_t winner = -1;
  int32_t weighed = 0;
  int32_t agreeing = 0;
  int32_t groups = 0;
};

Vote CountVotes(const Copy* copies, const uint8_t (*bytes)[kMaxCopyBytes], int32_t count,
                const bool* taken) {
  Vote vote;
  int32_t firsts[kMaxCopies];  // the first copy of each group
  int32_t members[kMaxCopies] = {};
  for (int32_t i = 0; i < count; ++i) {
    if (!taken[i]) {
      continue;
    }
    ++vote.weighed;
    int32_t g = 0;
    while (g < vote.groups &&
           !SameBytes(bytes[firsts[g]], copies[firsts[g]].size, bytes[i], copies[i].size)) {
      ++g;
    }
    if (g == vote.groups) {
      firsts[vote.groups++] = i;
    }
    ++members[g];
  }
  for (int32_t g = 0; g < vote.groups; ++g) {
    if (members[g] > vote.agreeing) {
      vote.agreeing = members[g];
      vote.winner = firsts[g];
    }
  }
  return vote;
}

MergedSector Decided(const SectorId& id, Tier tier, const Vote& vote, const Copy* copies) {
  MergedSector sector;
  sector.id = id;
  sector.tier = tier;
  sector.contested = tier == Tier::kClean && vote.groups > 1;
  sector.majority = vote.agreeing * 2 > vote.weighed;
  sector.winner = static_cast<int8_t>(vote.winner);
  sector.weighed = static_cast<int8_t>(vote.weighed);
  sector.agreeing = static_cast<int8_t>(vote.agreeing);
  sector.marks = copies[vote.winner].marks;
  sector.size = copies[vote.winner].size;
  return sector;
}

// A voted sector needs three copies at least: two that agree might share
// one fault of the drive.
constexpr int32_t kMinVotingCopies = 3;

// Merges the identifiers the sources list on a track into order: those of
// the source with the most first, in its order, the others after them as
// first met.
void OrderTrack(const CopyBuffers& buffers, int32_t count, MergedTrack& track) {
  int32_t most = 0;
  for (int32_t s = 1; s < count; ++s) {
    most = buffers.listed[s] > buffers.listed[most] ? s : most;
  }
  track.count = 0;
  auto take = [&track](const SectorId& id) {
    if (track.Find(id) != nullptr) {
      return;
    }
    if (track.count == kMaxTrackSectors) {
      ++track.leftOut;
      return;
    }
    track.sectors[track.count++].id = id;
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

void WeighTrack(Dumps& dumps, const DiskSources& sources, int32_t t, CopyBuffers& buffers,
                MergedDisk& merged) {
  MergedTrack& track = merged.tracks[t];
  track.leftOut = 0;
  for (int32_t s = 0; s < sources.count; ++s) {
    buffers.listed[s] = ListTrack(dumps, sources.sources[s], t, buffers.listings[s], track.leftOut);
  }
  OrderTrack(buffers, sources.count, track);
  Copy copies[kMaxCopies];
  for (int32_t i = 0; i < track.count; ++i) {
    const SectorId id = track.sectors[i].id;
    for (int32_t s = 0; s < sources.count; ++s) {
      copies[s] = ReadCopy(dumps, sources.sources[s], t, id, buffers.bytes[s]);
      merged.cleanCopies[s] += copies[s].Clean(id) ? 1 : 0;
    }
    track.sectors[i] = WeighSector(id, copies, buffers.bytes, sources.count);
  }
}

}  // namespace

MergedSector WeighSector(const SectorId& id, const Copy* copies,
                         const uint8_t (*bytes)[kMaxCopyBytes], int32_t count) {
  bool clean[kMaxCopies] = {};
  bool present[kMaxCopies] = {};
  bool anyClean = false;
  for (int32_t i = 0; i < count; ++i) {
    clean[i] = copies[i].Clean(id);
    present[i] = copies[i].present;
    anyClean = anyClean || clean[i];
  }
  if (anyClean) {
    return Decided(id, Tier::kClean, CountVotes(copies, bytes, count, clean), copies);
  }
  const Vote all = CountVotes(copies, bytes, count, present);
  if (all.weighed >= kMinVotingCopies && all.agreeing * 2 > all.weighed) {
    return Decided(id, Tier::kVoted, all, copies);
  }
  // The first copy stands, with its marks: nothing outweighs it.
  Vote first = all;
  first.winner = 0;
  while (first.winner + 1 < count && !present[first.winner]) {
    ++first.winner;
  }
  return Decided(id, Tier::kUnresolved, first, copies);
}

void WeighDisk(Dumps& dumps, const DiskSources& sources, CopyBuffers& buffers, MergedDisk& merged) {
  merged.sources = sources;
  for (int32_t& clean : merged.cleanCopies) {
    clean = 0;
  }
  for (int32_t t = 0; t < d88::kTrackCount; ++t) {
    WeighTrack(dumps, sources, t, buffers, merged);
  }
}

}  // namespace kalmido::merge
