/*
 * Turns an argument's first character into a disk number; an empty one gives -48, which is
 * refused.
 */
#include "console/disknumber.h"

#include "set/setgeometry.h"

namespace kalmido {

bool ParseDiskNo(const char* argument, int32_t& diskNo) {
  const int32_t first = argument[0] - '0';
  if (first < kSystemDisk || first > kLastDataDisk) {
    return false;
  }
  diskNo = first;
  return true;
}

}  // namespace kalmido
