/*
 * Builds a zip archive in memory from name and data pairs. One pass appends each entry's local
 * header, name and bytes to the body, while its central record gathers in a second buffer. The
 * body, that directory and a closing record are then joined in this order, which the offsets
 * written along the way rely on.
 */
#include "tests/support/storedzip.h"

#include <cstdint>

namespace d88test {

using d88build::Bytes;

namespace {

// Works bit by bit, lowest bit first. Starting from all ones and inverting at the end gives empty
// data a sum of 0.
uint32_t Crc32(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFFU;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = crc & 1 ? crc >> 1 ^ 0xEDB88320U : crc >> 1;
    }
  }
  return ~crc;
}

}  // namespace

Bytes StoredZip(const std::vector<std::pair<std::string, Bytes>>& entries) {
  Bytes zip;
  Bytes directory;
  auto header = [](uint32_t signature, size_t size) {
    Bytes bytes(size, 0);
    d88build::PutLE32(bytes, 0, signature);
    return bytes;
  };
  for (const auto& [name, data] : entries) {
    Bytes local = header(0x04034B50, 30);
    Bytes central = header(0x02014B50, 46);
    // Both headers hold these four fields in the same order, two bytes later in the central one:
    // the name's length lands at 26 and at 28. Stored data has one size, so it is written twice.
    for (auto [bytes, at] : {std::pair{&local, 14}, std::pair{&central, 16}}) {
      d88build::PutLE32(*bytes, static_cast<size_t>(at), Crc32(data));
      d88build::PutLE32(*bytes, static_cast<size_t>(at + 4), static_cast<uint32_t>(data.size()));
      d88build::PutLE32(*bytes, static_cast<size_t>(at + 8), static_cast<uint32_t>(data.size()));
      d88build::PutLE16(*bytes, static_cast<size_t>(at + 12), static_cast<uint16_t>(name.size()));
    }
    // Taken before the local header is appended, while the body's size is still the offset at
    // which this entry starts.
    d88build::PutLE32(central, 42, static_cast<uint32_t>(zip.size()));
    zip.insert(zip.end(), local.begin(), local.end());
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), data.begin(), data.end());
    directory.insert(directory.end(), central.begin(), central.end());
    directory.insert(directory.end(), name.begin(), name.end());
  }
  Bytes end = header(0x06054B50, 22);
  d88build::PutLE16(end, 8, static_cast<uint16_t>(entries.size()));
  d88build::PutLE16(end, 10, static_cast<uint16_t>(entries.size()));
  d88build::PutLE32(end, 12, static_cast<uint32_t>(directory.size()));
  d88build::PutLE32(end, 16, static_cast<uint32_t>(zip.size()));
  return d88build::Concat({zip, directory, end});
}

}  // namespace d88test
