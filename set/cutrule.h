// What a cut leaves in the folder, the one rule that the extraction follows
// and the checker predicts.
#pragma once

#include <cstdint>

namespace kalmido {

// A cut writes its file only from a read of the image that delivered at
// least one sector and did not fail on the way. A run that finds nothing
// writes nothing, and a run that a read failure broke off writes nothing
// either: the file a user already has is worth more than a copy cut short
// by a fault of the medium or the system. An image that simply ends early
// is no failure: its run writes what was found.
constexpr bool CutWritesFile(int32_t bytesRead, bool readFailed) {
  return bytesRead > 0 && !readFailed;
}

}  // namespace kalmido
