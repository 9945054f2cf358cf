// The one rule of a majority of reads, on groups of copies as both tools
// count them.
#include "survey/majority.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One vote: members[g] is how many copies group g holds, and filler[g] whether their content is
// filler.
struct MajorityCase {
  const char* what;
  std::vector<int32_t> members;
  std::vector<bool> filler;  // of each group
  int32_t group;             // the winner; -1 undecided
  int32_t weighed;
  // Counts only the filler copies passed over, so it is 0 when filler is weighed.
  int32_t fillerCopies;
};

// With groups of 2 filler and 1 data copies, the two are passed over, one is weighed, and group 1
// wins with 1 of 1. When both groups are filler nothing is passed over, and 1 of 2 is no majority.
TEST(MajorityTest, TheCopiesOfMoreThanHalfDecide) {
  const MajorityCase cases[] = {
      {"one copy", {1}, {false}, 0, 1, 0},
      {"two alike", {2}, {false}, 0, 2, 0},
      {"a tie of two reads", {1, 1}, {false, false}, -1, 2, 0},
      {"two against one", {1, 2}, {false, false}, 1, 3, 0},
      {"three reads that all differ", {1, 1, 1}, {false, false, false}, -1, 3, 0},
      {"filler gives way to data", {1, 1}, {true, false}, 1, 1, 1},
      {"two fillers give way to one read", {2, 1}, {true, false}, 1, 1, 2},
      {"filler gone, data still tie", {3, 1, 1}, {true, false, false}, -1, 2, 3},
      {"fillers alone are weighed", {1, 1}, {true, true}, -1, 2, 0},
      {"filler that agrees is no filler to pass over", {2}, {true}, 0, 2, 0},
  };
  for (const MajorityCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A vector<bool> has no array of bool to point at, so the flags are copied; a case may have at
    // most 8 groups.
    bool filler[8] = {};
    for (size_t g = 0; g < c.filler.size(); ++g) {
      filler[g] = c.filler[g];
    }
    const kalmido::Majority majority =
        kalmido::DecideByMajority(c.members.data(), filler, static_cast<int32_t>(c.members.size()));
    EXPECT_EQ(majority.group, c.group);
    EXPECT_EQ(majority.weighed, c.weighed);
    EXPECT_EQ(majority.filler, c.fillerCopies);
  }
}

}  // namespace
