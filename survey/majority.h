// The one rule by which reads of a sector decide its bytes, for the merge
// that weighs them and for the checker that says whether a merge could:
// the clean copies fall into groups of identical bytes; where they
// disagree, the groups all of one byte value (what a formatter leaves)
// give way to those that hold data, since filler never outvotes a read;
// and the bytes of more than half of the copies left win. Without such a
// majority nothing decides the sector.
#pragma once

#include <cstdint>

namespace kalmido {

struct Majority {
  int32_t group = -1;    // the winning group; -1: no majority, undecided
  int32_t best = -1;     // the largest group weighed, the earliest of a tie
  int32_t weighed = 0;   // copies weighed: all, or those that hold data
  int32_t agreeing = 0;  // copies of the largest group weighed
  int32_t filler = 0;    // copies passed over, all one byte value

  bool Decided() const { return group >= 0; }
};

// members[g] copies hold the bytes of group g, and filler[g] says those
// bytes are all one value; groups in the order first met.
Majority DecideByMajority(const int32_t* members, const bool* filler, int32_t groups);

// Whether group g takes part in the vote that `majority` came from.
bool Weighed(const Majority& majority, const bool* filler, int32_t g);

}  // namespace kalmido
