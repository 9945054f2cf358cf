// SHA-256 (FIPS 180-4) over bytes given in pieces of any size, in fixed
// state: a file's digest is made as its bytes pass, with nothing kept but
// one block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace digest {

constexpr size_t kSha256Size = 32;
// Two hexadecimal digits a byte, and the terminator.
constexpr size_t kSha256HexSize = 2 * kSha256Size + 1;

using Sha256Digest = uint8_t[kSha256Size];

class Sha256 {
 public:
  static constexpr size_t kBlockSize = 64;
  static constexpr size_t kWords = 8;

  Sha256();

  void Update(const uint8_t* data, size_t size);
  // The digest of every byte given since construction; the object is then
  // spent until Reset.
  void Final(Sha256Digest& digest);
  void Reset();

 private:
  void Compress(const uint8_t* block);

  uint32_t state_[kWords] = {};
  uint8_t block_[kBlockSize] = {};
  size_t used_ = 0;      // bytes of block_ waiting for the rest of their block
  uint64_t length_ = 0;  // bytes given in all
};

// The digest of one piece of bytes.
void Sha256Of(const uint8_t* data, size_t size, Sha256Digest& digest);

// The digest as sha256sum prints it: 64 lowercase hexadecimal digits.
void FormatSha256(const Sha256Digest& digest, char (&text)[kSha256HexSize]);

}  // namespace digest
