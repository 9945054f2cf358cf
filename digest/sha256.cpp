/*
 * Computes the SHA-256 digest of a byte stream. Update passes whole blocks straight to Compress
 * and gathers the remainder in block_ until later bytes fill it; Final pads what is left,
 * compresses it and writes state_ out as the digest. Chaining state, partial block and byte count
 * live in the object, so pieces must arrive in message order, and a new message after Final needs
 * Reset first. Sha256Of runs that sequence for a single buffer, and FormatSha256 turns a digest
 * into text.
 */
#include "digest/sha256.h"

#include <cstring>

namespace digest {

namespace {

constexpr size_t kRounds = 64;
constexpr size_t kScheduleWords = 16;  // message words of a block
constexpr size_t kWordSize = 4;
constexpr size_t kLengthSize = 8;  // the message's length in bits closes the padding
constexpr uint8_t kPadStart = 0x80;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kByteMask = 0xFF;

// The first 32 bits of the fractional parts of the square roots of the
// first eight primes.
constexpr uint32_t kInitialState[Sha256::kWords] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr uint32_t kRoundConstants[kRounds] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// SHA-256 reads its words most significant byte first.
uint32_t ReadBE32(const uint8_t* p) {
  uint32_t value = 0;
  for (size_t i = 0; i < kWordSize; ++i) {
    value = (value << kBitsPerByte) | p[i];
  }
  return value;
}

// Stores the low size bytes of value from the last position backwards, so 440 (0x1B8) in 8 bytes
// becomes six zeros, 01, B8.
void WriteBE(uint64_t value, uint8_t* p, size_t size) {
  for (size_t i = size; i-- > 0;) {
    p[i] = static_cast<uint8_t>(value & kByteMask);
    value >>= kBitsPerByte;
  }
}

constexpr uint32_t SmallSigma0(uint32_t x) {
  return RotateRight(x, 7) ^ RotateRight(x, 18) ^ (x >> 3);
}
constexpr uint32_t SmallSigma1(uint32_t x) {
  return RotateRight(x, 17) ^ RotateRight(x, 19) ^ (x >> 10);
}
constexpr uint32_t BigSigma0(uint32_t x) {
  return RotateRight(x, 2) ^ RotateRight(x, 13) ^ RotateRight(x, 22);
}
constexpr uint32_t BigSigma1(uint32_t x) {
  return RotateRight(x, 6) ^ RotateRight(x, 11) ^ RotateRight(x, 25);
}
// Each bit of e selects the bit of f where it is 1 and the bit of g where it is 0.
constexpr uint32_t Choose(uint32_t e, uint32_t f, uint32_t g) { return (e & f) ^ (~e & g); }
constexpr uint32_t Majority(uint32_t a, uint32_t b, uint32_t c) {
  return (a & b) ^ (a & c) ^ (b & c);
}

// One round, written for the letters in their places: the caller turns
// the letters instead of moving eight words at every round.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                  uint32_t g, uint32_t& h, uint32_t constantAndWord) {
  // t1 must be taken before h is overwritten, since it consumes the old h.
  const uint32_t t1 = h + BigSigma1(e) + Choose(e, f, g) + constantAndWord;
  d += t1;
  h = t1 + BigSigma0(a) + Majority(a, b, c);
}

}  // namespace

Sha256::Sha256() { Reset(); }

void Sha256::Reset() {
  std::memcpy(state_, kInitialState, sizeof state_);
  // block_ needs no clearing, because with used_ at 0 none of its old bytes count.
  used_ = 0;
  length_ = 0;
}

void Sha256::Compress(const uint8_t* block) {
  uint32_t w[kRounds];
  for (size_t t = 0; t < kScheduleWords; ++t) {
    w[t] = ReadBE32(block + t * kWordSize);
  }
  for (size_t t = kScheduleWords; t < kRounds; ++t) {
    // Reaches back 16 words at most, so the first step, t = 16, reads w[14], w[9], w[1] and w[0].
    // The sums wrap modulo 2^32, as the algorithm requires.
    w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
  }
  uint32_t a = state_[0];
  uint32_t b = state_[1];
  uint32_t c = state_[2];
  uint32_t d = state_[3];
  uint32_t e = state_[4];
  uint32_t f = state_[5];
  uint32_t g = state_[6];
  uint32_t h = state_[7];
  // Eight rounds bring every letter back to its place.
  for (size_t t = 0; t < kRounds; t += kWords) {
    // Each following call shifts the arguments by one place: the h written here is passed as a
    // next, and the updated d as e.
    Round(a, b, c, d, e, f, g, h, kRoundConstants[t] + w[t]);
    Round(h, a, b, c, d, e, f, g, kRoundConstants[t + 1] + w[t + 1]);
    Round(g, h, a, b, c, d, e, f, kRoundConstants[t + 2] + w[t + 2]);
    Round(f, g, h, a, b, c, d, e, kRoundConstants[t + 3] + w[t + 3]);
    Round(e, f, g, h, a, b, c, d, kRoundConstants[t + 4] + w[t + 4]);
    Round(d, e, f, g, h, a, b, c, kRoundConstants[t + 5] + w[t + 5]);
    Round(c, d, e, f, g, h, a, b, kRoundConstants[t + 6] + w[t + 6]);
    Round(b, c, d, e, f, g, h, a, kRoundConstants[t + 7] + w[t + 7]);
  }
  const uint32_t v[kWords] = {a, b, c, d, e, f, g, h};
  for (size_t i = 0; i < kWords; ++i) {
    // The working letters were copies, so state_ still holds the value from before this block, and
    // adding to it chains the blocks.
    state_[i] += v[i];
  }
}

void Sha256::Update(const uint8_t* data, size_t size) {
  length_ += size;
  while (size > 0) {
    // Direct compression is allowed only while nothing waits in block_, or bytes would be hashed
    // out of order. With used_ = 60 and size = 100, 4 bytes complete the waiting block, 64 are
    // compressed directly and 32 are kept.
    if (used_ == 0 && size >= kBlockSize) {
      Compress(data);
      data += kBlockSize;
      size -= kBlockSize;
      continue;
    }
    const size_t take = size < kBlockSize - used_ ? size : kBlockSize - used_;
    std::memcpy(block_ + used_, data, take);
    used_ += take;
    data += take;
    size -= take;
    // Emptying a full block at once keeps used_ below kBlockSize between calls, which leaves Final
    // room for its padding byte.
    if (used_ == kBlockSize) {
      Compress(block_);
      used_ = 0;
    }
  }
}

void Sha256::Final(Sha256Digest& digest) {
  // Padding is written into block_ directly and never enters length_, so this counts message bits
  // alone.
  const uint64_t bits = length_ * kBitsPerByte;
  block_[used_++] = kPadStart;
  // The length needs the last 8 bytes of a block. After 55 waiting bytes the marker makes used_ 56
  // and the length still fits; after 56 it makes 57, so this block is zero-filled and compressed,
  // and the length goes into another.
  if (used_ > kBlockSize - kLengthSize) {
    std::memset(block_ + used_, 0, kBlockSize - used_);
    Compress(block_);
    used_ = 0;
  }
  std::memset(block_ + used_, 0, kBlockSize - kLengthSize - used_);
  WriteBE(bits, block_ + kBlockSize - kLengthSize, kLengthSize);
  Compress(block_);
  for (size_t i = 0; i < kWords; ++i) {
    WriteBE(state_[i], digest + i * kWordSize, kWordSize);
  }
  // state_ and length_ still belong to the finished message, hence the need for Reset.
  used_ = 0;
}

void Sha256Of(const uint8_t* data, size_t size, Sha256Digest& digest) {
  Sha256 sha;
  sha.Update(data, size);
  sha.Final(digest);
}

void FormatSha256(const Sha256Digest& digest, char (&text)[kSha256HexSize]) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  constexpr int kNibbleBits = 4;
  constexpr uint8_t kNibbleMask = 0x0F;
  for (size_t i = 0; i < kSha256Size; ++i) {
    // The high nibble comes first: byte 0xA7 becomes "a7".
    text[2 * i] = kHexDigits[digest[i] >> kNibbleBits];
    text[2 * i + 1] = kHexDigits[digest[i] & kNibbleMask];
  }
  text[kSha256HexSize - 1] = '\0';
}

}  // namespace digest
