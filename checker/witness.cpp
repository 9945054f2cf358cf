/*
 * Finds inputs that are the same file or hold the same bytes, from cheap tests to dear ones:
 * device and inode, then size, then a SHA-256 of the content. Whatever could not be examined is
 * left not known, and the tests for sameness never match it.
 */
#include "checker/witness.h"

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
  // Only a regular file's st_size tells how many bytes it will yield, so MayHaveTwin looks at
  // regular before it trusts size.
  file.size = file.regular ? static_cast<int64_t>(status.st_size) : 0;
  return file;
}

// Gives the earliest match: for files A, B, A and i = 2 it is 0. Inode numbers are unique only
// within one device, so both must agree.
int32_t SameFileBefore(const InputFile* files, int32_t i) {
  if (!files[i].known) {
    return -1;
  }
  for (int32_t j = 0; j < i; ++j) {
    if (files[j].known && files[j].device == files[i].device && files[j].inode == files[i].inode) {
      return j;
    }
  }
  return -1;
}

// file must be an element of files, not a copy, because it is told from the others by its address.
// Sizes 100, 200, 100 give true for the first and false for the second; a stream's length is
// unknown, so it may match anything.
bool MayHaveTwin(const InputFile* files, int32_t count, const InputFile& file) {
  for (int32_t j = 0; j < count; ++j) {
    const InputFile& other = files[j];
    if (&other != &file && (!other.regular || !file.regular || other.size == file.size)) {
      return true;
    }
  }
  return false;
}

FilePrint PrintBytes(d88::D88Image& image, const FileSpan& span, TransferBuffer& buffer) {
  const int32_t offset = span.offset;
  const int32_t size = span.size;
  FilePrint print;
  digest::Sha256 sha;
  int32_t done = 0;
  while (done < size) {
    const int32_t left = size - done;
    const int32_t want = left < kBufferSize ? left : kBufferSize;
    // Subtracting done from the limit avoids the overflow that offset + done could cause. A short
    // read returns before known is set, so a partial digest is never compared.
    if (offset > d88::kMaxOffset - done || image.ReadBytes(offset + done, buffer, want) != want) {
      return print;
    }
    sha.Update(buffer, static_cast<size_t>(want));
    done += want;
  }
  sha.Final(print.sha256);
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
  // The size test above must precede this cast, which could otherwise cut a large size short.
  return PrintBytes(image, FileSpan{0, static_cast<int32_t>(image.GetFileSize())}, buffer);
}

bool SamePrint(const FilePrint& a, const FilePrint& b) {
  return a.known && b.known && a.size == b.size &&
         std::memcmp(a.sha256, b.sha256, sizeof a.sha256) == 0;
}

// Only the earlier witness is asked whether it counts, not the one at i. With three equal prints
// of which the first does not count, i = 2 gives 1.
int32_t SameBytesBefore(const FilePrint* prints, const Witness* witnesses, int32_t i) {
  for (int32_t j = 0; j < i; ++j) {
    if (witnesses[j].Counts() && SamePrint(prints[j], prints[i])) {
      return j;
    }
  }
  return -1;
}

}  // namespace kalmido
