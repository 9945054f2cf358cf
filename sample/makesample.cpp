// Writes a synthetic four-disk KALMIDO II image. Disk 0 carries the signature,
// disks 1 to 3 the expected boot-sector sums, and every sector that the
// catalogues name holds distinct, labelled content.
#include <cstdio>

#include "imagebuilder/kalmidoset.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s OUTPUT.d88\n", argc > 0 ? argv[0] : "makesample");
    return 1;
  }
  d88build::Bytes image;
  for (int disk = 0; disk <= 3; ++disk) {
    const d88build::Bytes bytes = d88build::SetDisk(disk, disk).Build();
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
