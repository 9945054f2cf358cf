// Writes the images of the search past a broken header: the four disks of
// the set, disk 1's size 0, and a filler of M MiB between disk 1 and disk
// 2, so that kalmido-info reads the whole filler byte by byte to find
// disks 2 and 3.
//   makescanimages random M OUT   the filler of bytes of no pattern
//   makescanimages zeros M OUT    of zeros, the padding of many images
//   makescanimages lookalike M OUT of a disk size of 688 and track offsets
//                                 688 at every fourth byte: headers that
//                                 look like a disk's until their track
//                                 table is read
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "d88/d88image.h"
#include "imagebuilder/kalmidoset.h"

namespace {

using d88build::Bytes;

Bytes Filler(const std::string& kind, size_t size) {
  Bytes filler(size, 0);
  if (kind == "random") {
    std::mt19937 random(1);
    for (uint8_t& byte : filler) {
      byte = static_cast<uint8_t>(random());
    }
  } else if (kind == "lookalike") {
    for (size_t at = 0; at + 4 <= size; at += 4) {
      d88build::PutLE32(filler, at, d88::kHeaderSize);
    }
  }
  return filler;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 4 ? argv[1] : "";
  if (kind != "random" && kind != "zeros" && kind != "lookalike") {
    std::fprintf(stderr, "Usage: %s random|zeros|lookalike M OUT\n", argv[0]);
    return 1;
  }
  Bytes broken = d88build::SetDisk(1, 1).Build();
  d88build::PutLE32(broken, d88::kDiskSizeOffset, 0);
  const size_t size = static_cast<size_t>(std::atol(argv[2])) << 20;
  const Bytes image =
      d88build::Concat({d88build::SetDisk(0, 0).Build(), broken, Filler(kind, size),
                        d88build::SetDisk(2, 2).Build(), d88build::SetDisk(3, 3).Build()});
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}
