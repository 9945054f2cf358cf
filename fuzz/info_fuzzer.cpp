// Arbitrary bytes through kalmido-info: the summary of every disk and the
// track listing of the first and the last disk must end cleanly.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/memoryfile.h"
#include "tool/commandline.h"
#include "tool/globals.h"
#include "tool/info.h"

namespace {

void Run(const char* path, const char* disk) {
  const char* argv[] = {"kalmido-info", path, disk, nullptr};
  if (RunInfo(disk == nullptr ? 2 : 3, argv) != kExitSuccess) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  if (!quiet) {
    std::abort();
  }
  const char* path = d88fuzz::StoreInput(data, size);
  Run(path, nullptr);
  const int32_t count = g_image.GetDiskCount();
  if (count > 0) {
    Run(path, "0");
    Run(path, std::to_string(count - 1).c_str());
  }
  g_image.Close();
  return 0;
}
