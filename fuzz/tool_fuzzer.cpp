// Arbitrary bytes through the whole extraction: recognition and cutting of
// every disk into a private directory. The first byte chooses automatic
// recognition or a forced disk number; the rest is the image.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/exitstatus.h"
#include "d88/d88image.h"
#include "extract/extractimage.h"
#include "fuzz/memorystream.h"
#include "set/setgeometry.h"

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
// the longest catalogued file, and no temporary file is left; then the
// directory is emptied.
void CheckAndEmpty(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const uintmax_t size = entry.file_size();
    if (size > kLongestFile || size % kalmido::kSetSectorSize != 0 ||
        entry.path().filename().string()[0] == '.') {
      std::abort();
    }
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::remove(entry.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static d88::D88Image image;
  static kalmido::TransferBuffer buffer;
  static kalmido::OutputFiles outputs;
  const fs::path& dir = WorkDirectory();
  if (size == 0) {
    return 0;
  }
  constexpr int32_t kModes[] = {kalmido::kAutomatic, 0, 1, 2, 3};
  const int32_t diskNo = kModes[data[0] % 5];
  std::FILE* stream = d88fuzz::OpenInput(data + 1, size - 1);
  if (!image.OpenStream(stream)) {
    std::abort();
  }
  // A stream over memory never fails a read, and the directory is ours.
  const int status = kalmido::ExtractImage(image, buffer, outputs, "fuzz input", diskNo);
  image.Close();
  std::fclose(stream);
  if (status != kalmido::kExitSuccess) {
    std::abort();
  }
  CheckAndEmpty(dir);
  return 0;
}
