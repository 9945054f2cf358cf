// The project's SHA-256: the standard test vectors, and agreement with the
// system's sha256sum on random inputs of every length around the block
// edges, given whole and in uneven pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "digest/sha256.h"
#include "tests/support/harness.h"

namespace {

using d88build::Bytes;

std::string HexOf(const Bytes& bytes) {
  digest::Sha256Digest sum;
  digest::Sha256Of(bytes.data(), bytes.size(), sum);
  char text[digest::kSha256HexSize];
  digest::FormatSha256(sum, text);
  return text;
}

// The same bytes given in pieces of 1, 2, 3... bytes in turn.
std::string HexInPieces(const Bytes& bytes) {
  digest::Sha256 sha;
  size_t piece = 1;
  for (size_t at = 0; at < bytes.size(); at += piece++) {
    sha.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  digest::Sha256Digest sum;
  sha.Final(sum);
  char text[digest::kSha256HexSize];
  digest::FormatSha256(sum, text);
  return text;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Vector {
  const char* name;
  Bytes message;
  const char* hex;
};

TEST(Sha256, StandardVectors) {
  const Vector vectors[] = {
      {"empty", Bytes{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", Text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       Text(
           "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopq"
           "rlmnopqrsmnopqrstnopqrstu"),
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a", Bytes(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(HexOf(v.message), v.hex);
    EXPECT_EQ(HexInPieces(v.message), v.hex);
  }
}

// Lengths 0 to 300, across the 55/56/64-byte edges of the padding, and a
// few large inputs; all handed to one sha256sum run.
TEST(Sha256, AgreesWithSha256sum) {
  std::mt19937 random(20260101);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) {
    lengths.push_back(n);
  }
  for (size_t n : {size_t{4095}, size_t{4096}, size_t{4097}, size_t{65536 + 55}, size_t{327680},
                   size_t{1} << 20}) {
    lengths.push_back(n);
  }
  const d88test::TempDir dir;
  std::vector<std::string> args = {"sha256sum"};
  std::string expected;
  for (size_t n : lengths) {
    Bytes bytes(n);
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(random());
    }
    const std::string name = "in" + std::to_string(n);
    dir.Write(name, bytes);
    args.push_back(name);
    const std::string hex = HexOf(bytes);
    EXPECT_EQ(HexInPieces(bytes), hex) << n;
    expected += hex + "  " + name + "\n";
  }
  const d88test::ProcessResult run = d88test::RunProcess(KALMIDO_SHA256SUM, args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

}  // namespace
