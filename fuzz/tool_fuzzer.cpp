// Arbitrary bytes through the whole tool: recognition and extraction of
// every disk into a private directory. The first byte chooses automatic
// recognition or a forced disk number; the rest is the image.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/memoryfile.h"
#include "tool/catalogue.h"
#include "tool/commandline.h"
#include "tool/globals.h"

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kLongestFile = 7424;  // MUS307

const fs::path& WorkDirectory() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "kalmido-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0 ||
        std::freopen("/dev/null", "w", stdout) == nullptr) {
      std::abort();
    }
    return fs::path(pattern);
  }();
  return dir;
}

// Every file the tool leaves is a whole number of sectors, no longer than
// the longest catalogued file; then the directory is emptied.
void CheckAndEmpty(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const uintmax_t size = entry.file_size();
    if (size > kLongestFile || size % kSetSectorSize != 0) {
      std::abort();
    }
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::remove(entry.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& dir = WorkDirectory();
  if (size == 0) {
    return 0;
  }
  static const char* const kModes[] = {nullptr, "0", "1", "2", "3"};
  const char* mode = kModes[data[0] % 5];
  const char* path = d88fuzz::StoreInput(data + 1, size - 1);
  const char* argv[] = {"kalmido-extract", path, mode, nullptr};
  const int status = RunTool(mode == nullptr ? 2 : 3, argv);
  g_image.Close();
  if (status != kExitSuccess) {
    std::abort();
  }
  CheckAndEmpty(dir);
  return 0;
}
