// Which of the inputs given are one read of the floppies and which are
// more. A witness is a read, not a file name: the same file named twice
// (one device and inode, through any name or link) is one read, and so is
// a file that holds the same bytes as another, since a copy of a dump is
// no second reading of the disks. Bytes are compared by a fast print of
// them, as many dumps of the set are the same size. Both kalmido-info and kalmido-merge
// count their inputs by this rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/globals.h"
#include "d88/d88image.h"

namespace kalmido {

// How an input repeats an earlier one.
enum class Repeat : uint8_t {
  kNone,       // a read of its own
  kSameFile,   // the same file as the earlier input: it is not opened again
  kSameBytes,  // another file, byte for byte the earlier one
};

struct Witness {
  Repeat repeat = Repeat::kNone;
  int32_t of = -1;  // the index of the earlier input it repeats

  bool Counts() const { return repeat == Repeat::kNone; }
};

// What stat says of an input before it is opened; "-" is standard input.
// A FIFO named twice is found here, before a second open would wait for
// a writer that never comes.
struct InputFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;    // of a regular file
  bool known = false;  // stat answered
  bool regular = false;
};

InputFile StatInput(const char* path);

// Both are known, and are one file: one device and inode.
bool SameFile(const InputFile& a, const InputFile& b);

// The earliest of files[0..i) that is the same file as files[i]; -1 when none.
int32_t SameFileBefore(const InputFile* files, int32_t i);

// Some other input of files[0..count) may hold the same bytes as file, one of them: one whose size
// is not known yet, or a regular file of the same size. Only then is a whole file's print worth its
// read.
bool MayHaveTwin(const InputFile* files, int32_t count, const InputFile& file);

// A print of bytes given in pieces: four accumulators of 64 bits, each a
// multiply and rotate over every fourth word of eight bytes, folded into
// two lanes at the end. The four chains of multiplies run side by side,
// so a print costs far less than reading the bytes. Every piece but the
// last is whole blocks of four words.
class BytePrinter {
 public:
  static constexpr size_t kBlockSize = 32;

  void Take(const uint8_t* bytes, size_t count);
  // The print of every byte taken, length of them in all.
  void Finish(uint64_t length, uint64_t (&lanes)[2]);

 private:
  static constexpr int kAccumulators = 4;
  static constexpr uint64_t kPrime[kAccumulators] = {0xFF51AFD7ED558CCDULL, 0xC4CEB9FE1A85EC53ULL,
                                                     0x9FB21C651E98DF25ULL, 0xD6E8FEB86659FD93ULL};
  static constexpr uint32_t kRotation = 29;
  static constexpr size_t kWordSize = sizeof(uint64_t);
  static constexpr uint32_t kTailShift = 56;

  static uint64_t Rotate(uint64_t value);
  // Accumulator k's sum once it has taken word.
  static uint64_t Step(int k, uint64_t sum, uint64_t word);
  void Mix(int k, uint64_t word);
  uint64_t Fold(int first) const;
  uint64_t sums_[kAccumulators] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL,
                                   0x165667B19E3779F9ULL, 0x27D4EB2F165667C5ULL};
};

// The size and a 128-bit print of a whole open image file, read in pieces
// through buffer. Not known for a pipe that went past what its spool
// keeps, or a read that failed (the failure stays with the image, for its
// report). The print is no digest against an adversary: two files made to
// share one count once, which only takes a witness away.
struct FilePrint {
  bool known = false;
  int64_t size = 0;
  uint64_t lanes[2] = {};
};

FilePrint PrintFile(d88::D88Image& image, TransferBuffer& buffer);

// Bytes of the image file: a disk's, say.
struct FileSpan {
  int32_t offset = 0;
  int32_t size = 0;
};

// The print of the span's bytes of the open image.
FilePrint PrintBytes(d88::D88Image& image, const FileSpan& span, TransferBuffer& buffer);

bool SamePrint(const FilePrint& a, const FilePrint& b);

// The earliest of prints[0..i) that witnesses says is a read of its own
// and that holds the bytes prints[i] holds; -1 when none.
int32_t SameBytesBefore(const FilePrint* prints, const Witness* witnesses, int32_t i);

}  // namespace kalmido
