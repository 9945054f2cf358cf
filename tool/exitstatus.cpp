#include "tool/exitstatus.h"

namespace kalmido {

namespace {

// How much a status outweighs the others; an unknown one weighs most.
int Weight(int status) {
  switch (status) {
    case kExitSuccess:
      return 0;
    case kExitOutputFailed:
      return 1;
    case kExitReadFailed:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

int WorseStatus(int status, int other) { return Weight(other) > Weight(status) ? other : status; }

}  // namespace kalmido
