// Little-endian field access for the D88 format.
//
// Every multi-byte number in a D88 image is unsigned and little-endian. The
// values are assembled and laid out byte by byte, so neither reading nor
// writing depends on the host's byte order or casts a structure over raw
// bytes.
#pragma once

#include <climits>
#include <cstdint>

namespace d88 {

inline uint16_t ReadLE16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t ReadLE32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void WriteLE16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value & UINT8_MAX);
  bytes[1] = static_cast<uint8_t>(value >> CHAR_BIT);
}

inline void WriteLE32(uint8_t* bytes, uint32_t value) {
  WriteLE16(bytes, static_cast<uint16_t>(value & UINT16_MAX));
  WriteLE16(bytes + sizeof(uint16_t),
            static_cast<uint16_t>(value >> (sizeof(uint16_t) * CHAR_BIT)));
}

}  // namespace d88
