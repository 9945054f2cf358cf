#include "survey/witness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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
  return value << kLaneRotation | value >> (64U - kLaneRotation);
}

void BytePrinter::Take(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; i + kWordSize <= count; i += kWordSize) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, kWordSize);
    Mix(word);
  }
  // A piece's last bytes, short of a word, are one word marked with their
  // count; every piece but the last is whole words.
  if (i < count) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, count - i);
    Mix(word ^ static_cast<uint64_t>(count - i) << kTailShift);
  }
}

void BytePrinter::Finish(uint64_t length, uint64_t (&lanes)[2]) {
  Mix(length);
  lanes[0] = lanes_[0] ^ Rotate(lanes_[1]);
  lanes[1] = lanes_[1] ^ Rotate(lanes_[0]);
}

void BytePrinter::Mix(uint64_t word) {
  for (int k = 0; k < 2; ++k) {
    lanes_[k] = Rotate((lanes_[k] ^ word) * kLanePrime[k]);
  }
}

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
