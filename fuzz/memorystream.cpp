#include "fuzz/memorystream.h"

#include <cstdlib>

namespace d88fuzz {

std::FILE* OpenInput(const uint8_t* data, size_t size) {
  static uint8_t empty[1] = {0};
  // The stream is opened for reading only; fmemopen's buffer is not const.
  void* bytes = size == 0 ? empty : const_cast<uint8_t*>(data);
  std::FILE* stream = fmemopen(bytes, size == 0 ? 1 : size, "rb");
  if (stream == nullptr) {
    std::perror("fmemopen");
    std::abort();
  }
  return stream;
}

}  // namespace d88fuzz
