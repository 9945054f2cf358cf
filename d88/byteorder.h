// Little-endian field access for the D88 format.
//
// Every multi-byte number in a D88 image is unsigned and little-endian. The
// values are assembled byte by byte, so reading does not depend on the host's
// byte order and never casts a structure over raw bytes.
#pragma once

#include <cstdint>

namespace d88 {

inline uint16_t ReadLE16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t ReadLE32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace d88
