/*
 * Decides the vote in two passes: the first totals the copies to settle whether filler is passed
 * over, and the second, asking Weighed about that result, finds the largest group left.
 */
#include "survey/majority.h"

namespace kalmido {

Majority DecideByMajority(const int32_t* members, const bool* filler, int32_t groups) {
  Majority majority;
  int32_t fillerCopies = 0;
  int32_t total = 0;
  for (int32_t g = 0; g < groups; ++g) {
    total += members[g];
    fillerCopies += filler[g] ? members[g] : 0;
  }
  // Only where copies disagree and some hold data does filler give way.
  if (groups > 1 && fillerCopies > 0 && fillerCopies < total) {
    majority.filler = fillerCopies;
  }
  majority.weighed = total - majority.filler;
  for (int32_t g = 0; g < groups; ++g) {
    if (Weighed(majority, filler, g) && members[g] > majority.agreeing) {
      majority.agreeing = members[g];
      majority.best = g;
    }
  }
  // Doubling keeps it in integers: 2 of 4 gives 4 > 4, undecided; 3 of 4 gives 6 > 4.
  majority.group = majority.agreeing * 2 > majority.weighed ? majority.best : -1;
  return majority;
}

bool Weighed(const Majority& majority, const bool* filler, int32_t g) {
  return majority.filler == 0 || !filler[g];
}

}  // namespace kalmido
