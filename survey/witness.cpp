#include "survey/witness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "console/commandline.h"

namespace kalmido {

InputFile StatInput(const char* path) {
  struct stat status {};
  const bool known = std::strcmp(path, kStandardInputName) == 0 ? fstat(STDIN_FILENO, &status) == 0
                                                                : stat(path, &status) == 0;
  InputFile file;
  if (!known) {
    return file;
  }
  file.known = true;
  file.device = static_cast<uint64_t>(status.st_dev);
  file.inode = static_cast<uint64_t>(status.st_ino);
  file.regular = S_ISREG(status.st_mode);
  file.size = file.regular ? static_cast<int64_t>(status.st_size) : 0;
  return file;
}

bool SameFile(const InputFile& a, const InputFile& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

int32_t SameFileBefore(const InputFile* files, int32_t i) {
  for (int32_t j = 0; j < i; ++j) {
    if (SameFile(files[j], files[i])) {
      return j;
    }
  }
  return -1;
}

bool MayHaveTwin(const InputFile* files, int32_t count, const InputFile& file) {
  for (int32_t j = 0; j < count; ++j) {
    const InputFile& other = files[j];
    if (&other != &file && (!other.regular || !file.regular || other.size == file.size)) {
      return true;
    }
  }
  return false;
}

uint64_t BytePrinter::Rotate(uint64_t value) {
  return value << kRotation | value >> (64U - kRotation);
}

void BytePrinter::Take(const uint8_t* bytes, size_t count) {
  // The sums stay in registers: bytes might alias them for all the
  // compiler knows.
  uint64_t sums[kAccumulators];
  std::copy(std::begin(sums_), std::end(sums_), sums);
  size_t i = 0;
  for (; i + kBlockSize <= count; i += kBlockSize) {
    uint64_t words[kAccumulators];
    std::memcpy(words, bytes + i, kBlockSize);
    for (int k = 0; k < kAccumulators; ++k) {
      sums[k] = Step(k, sums[k], words[k]);
    }
  }
  std::copy(sums, sums + kAccumulators, sums_);
  // The last piece's words past its last block go to the accumulators in
  // turn, and its last bytes, short of a word, are one word marked with
  // their count.
  int k = 0;
  for (; i + kWordSize <= count; i += kWordSize, ++k) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, kWordSize);
    Mix(k, word);
  }
  if (i < count) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, count - i);
    Mix(k, word ^ static_cast<uint64_t>(count - i) << kTailShift);
  }
}

void BytePrinter::Finish(uint64_t length, uint64_t (&lanes)[2]) {
  Mix(0, length);
  lanes[0] = Fold(0);
  lanes[1] = Fold(kAccumulators / 2);
}

// Every sum stepped into one word, from sum first on: each lane of the
// print answers for every byte.
uint64_t BytePrinter::Fold(int first) const {
  uint64_t folded = sums_[first];
  for (int j = 1; j < kAccumulators; ++j) {
    folded = Step(j, folded, sums_[(first + j) % kAccumulators]);
  }
  return folded;
}

uint64_t BytePrinter::Step(int k, uint64_t sum, uint64_t word) {
  return Rotate((sum ^ word) * kPrime[k]);
}

void BytePrinter::Mix(int k, uint64_t word) { sums_[k] = Step(k, sums_[k], word); }

static_assert(kBufferSize % BytePrinter::kBlockSize == 0,
              "each piece but the last is whole blocks");

FilePrint PrintBytes(d88::D88Image& image, const FileSpan& span, TransferBuffer& buffer) {
  const int32_t offset = span.offset;
  const int32_t size = span.size;
  FilePrint print;
  BytePrinter printer;
  int32_t done = 0;
  while (done < size) {
    const int32_t left = size - done;
    const int32_t want = left < kBufferSize ? left : kBufferSize;
    if (offset > d88::kMaxOffset - done || image.ReadBytes(offset + done, buffer, want) != want) {
      return print;
    }
    printer.Take(buffer, static_cast<size_t>(want));
    done += want;
  }
  printer.Finish(static_cast<uint64_t>(size), print.lanes);
  print.size = size;
  print.known = true;
  return print;
}

FilePrint PrintFile(d88::D88Image& image, TransferBuffer& buffer) {
  // A pipe is taken in to its end first; one that goes past the spool
  // has no whole to print, nor has a file past what the reader addresses.
  if (!image.FindFileEnd(d88::FileWindow::kSpoolCap).sizeKnown || image.ReachedSpoolCap() ||
      image.GetFileSize() > d88::kMaxOffset) {
    return FilePrint{};
  }
  return PrintBytes(image, FileSpan{0, static_cast<int32_t>(image.GetFileSize())}, buffer);
}

bool SamePrint(const FilePrint& a, const FilePrint& b) {
  return a.known && b.known && a.size == b.size && a.lanes[0] == b.lanes[0] &&
         a.lanes[1] == b.lanes[1];
}

int32_t SameBytesBefore(const FilePrint* prints, const Witness* witnesses, int32_t i) {
  for (int32_t j = 0; j < i; ++j) {
    if (witnesses[j].Counts() && SamePrint(prints[j], prints[i])) {
      return j;
    }
  }
  return -1;
}

}  // namespace kalmido
