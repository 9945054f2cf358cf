// Arbitrary bytes as a D88 image: every read operation of the reader must
// end, stay within its buffer and keep its results within their limits.
#include <cstdio>
#include <cstdlib>

#include "d88/d88image.h"
#include "fuzz/memorystream.h"
#include "tests/support/readersweep.h"

namespace {

constexpr int32_t kRequestBytes = 8;
constexpr int32_t kLargestRun = 65536;

// A run whose address, size code, length and sector range come from the
// input's last bytes, so that the fuzzer can steer it. The same run read
// as a value, naming the range itself, delivers as much.
void RunFromInput(d88::D88Image& image, const uint8_t* request) {
  static uint8_t buffer[kLargestRun + 1];
  const d88::SectorRun run = {{request[0] - 4, request[1], request[2] & 3, request[3]},
                              request[4] % 32,
                              {request[7] & 0x0F, request[7] >> 4}};
  const int32_t length = (request[5] << 8 | request[6]) - 16;
  image.SetSectorRange(run.range.first, run.range.last);
  buffer[length < 0 ? 0 : length] = 0xA5;
  const d88::SectorAddress& at = run.start;
  const int32_t got = image.ReadSectors(at.track, at.c, at.h, at.r, run.sizeCode, buffer, length);
  if (got < 0 || got > (length < 0 ? 0 : length) || buffer[length < 0 ? 0 : length] != 0xA5) {
    std::abort();
  }
  if (image.ReadRun(run, buffer, length).bytes != got) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static d88::D88Image image;
  std::FILE* stream = d88fuzz::OpenInput(data, size);
  if (!image.OpenStream(stream)) {
    std::abort();  // a stream over memory always opens
  }
  const d88test::Sweep sweep = d88test::SweepImage(image);
  if (!sweep.withinBounds || sweep.disks < 0 || sweep.disks > d88::kMaxDisks) {
    std::abort();
  }
  if (size >= kRequestBytes && image.SelectDisk(0)) {
    RunFromInput(image, data + size - kRequestBytes);
  }
  image.Close();
  std::fclose(stream);
  return 0;
}
