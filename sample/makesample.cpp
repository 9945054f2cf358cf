// Writes a synthetic four-disk KALMIDO II image. Disk 0 carries the signature,
// disks 1 to 3 the expected boot-sector sums, and every sector that the
// catalogues name holds distinct, labelled content. Given a prefix too, it
// writes the four disks as captures of a floppy drive beside it: disks 0
// and 1 as SCP flux (three revolutions, edges shaken, the drive 2 % slow),
// disks 2 and 3 as HFE bitstreams; and, as an HFE bitstream too, a disk
// that is none of the set, for kalmido-merge to convert.
#include <cstdio>
#include <string>

#include "imagebuilder/captureencoder.h"
#include "imagebuilder/kalmidoset.h"

namespace {

bool Write(const std::string& path, const d88build::Bytes& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

// How the sample's flux captures were read.
d88build::CaptureOptions SlowDrive() {
  d88build::CaptureOptions options;
  options.revolutions = 3;
  options.jitter = 0.1;
  options.slowness = 0.02;
  return options;
}

bool WriteCaptures(const std::string& prefix) {
  bool written = true;
  for (int disk = 0; disk <= 3; ++disk) {
    const d88build::Bytes image = d88build::SetDisk(disk, disk).Build();
    const bool flux = disk < 2;
    const std::string path = prefix + "-disk" + std::to_string(disk) + (flux ? ".scp" : ".hfe");
    written = written && Write(path, flux ? d88build::EncodeScp(image, SlowDrive())
                                          : d88build::EncodeHfe(image, d88build::CaptureOptions()));
  }
  const d88build::Bytes other = d88build::FormattedDisk(16, 1, false, 0);
  return written && Write(prefix + "-other.hfe", d88build::EncodeHfe(other, {}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "Usage: %s OUTPUT.d88 [CAPTURE-PREFIX]\n",
                 argc > 0 ? argv[0] : "makesample");
    return 1;
  }
  d88build::Bytes image;
  for (int disk = 0; disk <= 3; ++disk) {
    const d88build::Bytes bytes = d88build::SetDisk(disk, disk).Build();
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  if (!Write(argv[1], image)) {
    return 1;
  }
  return argc == 3 && !WriteCaptures(argv[2]) ? 1 : 0;
}
