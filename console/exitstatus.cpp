#include "console/exitstatus.h"

namespace kalmido {

namespace {

// How much a status outweighs the others; an unknown one weighs most.
int Weight(int status) {
  switch (status) {
    case kExitSuccess:
      return 0;
    case kExitSetIncomplete:
      return 1;
    case kExitOutputFailed:
      return 2;
    case kExitReadFailed:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

int WorseStatus(int status, int other) { return Weight(other) > Weight(status) ? other : status; }

}  // namespace kalmido
