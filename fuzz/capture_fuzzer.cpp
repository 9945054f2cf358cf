// Arbitrary bytes as a floppy capture: the decoder must end, within its
// fixed storage, with a decoded image or a reason that fits its buffer.
// The hfe and scp targets share it; their seeds start as their container.
#include <cstdio>
#include <cstdlib>

#include "capture/diskdecode.h"
#include "fuzz/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* in = d88fuzz::OpenInput(data, size);
  std::FILE* out = std::fopen("/dev/null", "wb");
  if (out == nullptr) {
    std::abort();
  }
  capture::Reason reason;
  if (!capture::DecodeToD88(in, out, reason, nullptr) && reason.text[0] == '\0') {
    std::abort();  // a capture refused says why
  }
  std::fclose(out);
  std::fclose(in);
  return 0;
}
