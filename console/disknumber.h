// DiskNo as both tools read it: kalmido-extract's second argument and
// kalmido-info's --as, so that --as N shows what kalmido-extract IMAGE N
// does.
#pragma once

#include <cstdint>

namespace kalmido {

// Only the first character counts, and it must be a digit 0 to 3: "02" is
// disk 0 of the set. False, leaving diskNo as it was, for any other text.
bool ParseDiskNo(const char* argument, int32_t& diskNo);

}  // namespace kalmido
