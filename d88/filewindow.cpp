#include "d88/filewindow.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace d88 {

namespace {

// A failure the C library gave no reason for is still a failure.
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

FileWindow::~FileWindow() { Close(); }

bool FileWindow::Open(const char* path) {
  Close();
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    return false;
  }
  // Every read goes through window_; a second buffer in the stream would
  // only copy the bytes once more.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return Attach(stream, true);
}

bool FileWindow::OpenStream(std::FILE* stream) {
  Close();
  if (stream == nullptr) {
    return false;
  }
  return Attach(stream, false);
}

bool FileWindow::Attach(std::FILE* stream, bool owned) {
  struct stat status {};
  const int fd = fileno(stream);
  hasIdentity_ = fd >= 0 && fstat(fd, &status) == 0;
  // A directory opens for reading on some systems but is no image.
  if (hasIdentity_ && S_ISDIR(status.st_mode)) {
    if (owned) {
      std::fclose(stream);
    }
    hasIdentity_ = false;
    errno = EISDIR;
    return false;
  }
  file_ = stream;
  owned_ = owned;
  device_ = hasIdentity_ ? static_cast<uint64_t>(status.st_dev) : 0;
  inode_ = hasIdentity_ ? static_cast<uint64_t>(status.st_ino) : 0;
  // Regular files and disks seek; pipes, FIFOs, terminals and other
  // devices are read once, in order, into a file that does. A stream
  // without a descriptor (fmemopen) tells by whether it seeks.
  const bool seekable = (!hasIdentity_ || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) &&
                        std::fseek(file_, 0, SEEK_END) == 0;
  if (!seekable) {
    Spool();
    return true;
  }
  const long end = std::ftell(file_);
  size_ = end < 0 ? 0 : end;
  return true;
}

// Copies the stream into an anonymous temporary file, which replaces it.
// A failure is a read error at the offset reached; the bytes copied until
// then are still read.
void FileWindow::Spool() {
  std::FILE* spool = std::tmpfile();
  if (spool == nullptr) {
    Fail(ErrnoOr(EIO), 0);
    return;
  }
  std::setvbuf(spool, nullptr, _IONBF, 0);
  int64_t total = 0;
  while (total < kMaxReadable) {
    const auto wanted = static_cast<size_t>(std::min<int64_t>(kSize, kMaxReadable - total));
    const size_t got = std::fread(window_, 1, wanted, file_);
    if (got > 0 && std::fwrite(window_, 1, got, spool) != got) {
      Fail(ErrnoOr(EIO), static_cast<int32_t>(total));
      break;
    }
    total += static_cast<int64_t>(got);
    if (got < wanted) {
      if (std::ferror(file_) != 0) {
        Fail(ErrnoOr(EIO), static_cast<int32_t>(total));
      }
      break;
    }
  }
  if (owned_) {
    std::fclose(file_);
  }
  file_ = spool;
  owned_ = true;
  size_ = total;
}

void FileWindow::Close() {
  if (file_ != nullptr && owned_) {
    std::fclose(file_);
  }
  file_ = nullptr;
  owned_ = false;
  size_ = 0;
  hasIdentity_ = false;
  error_ = ReadError{};
  failures_ = 0;
  start_ = 0;
  length_ = 0;
}

bool FileWindow::IsFileAt(const char* path) const {
  struct stat status {};
  if (!hasIdentity_ || lstat(path, &status) != 0) {
    return false;
  }
  // Only a symbolic link needs following to the file it names.
  if (S_ISLNK(status.st_mode) && stat(path, &status) != 0) {
    return false;
  }
  return static_cast<uint64_t>(status.st_dev) == device_ &&
         static_cast<uint64_t>(status.st_ino) == inode_;
}

int32_t FileWindow::Read(int32_t offset, uint8_t* bytes, int32_t count) {
  if (file_ == nullptr || offset < 0 || count <= 0 || count > INT32_MAX - offset) {
    return 0;
  }
  if (count > kLargestWindowedRead) {
    const Fill fill = ReadFile(offset, bytes, count);
    if (fill.error != 0) {
      Fail(fill.error, offset + fill.got);
    }
    return fill.got;
  }
  const int error = Covers(offset, count) ? 0 : Slide(offset, count);
  const int32_t available = std::min(count, start_ + length_ - offset);
  if (available < count && error != 0) {
    // Only a failure that cost the caller bytes counts; the window's
    // read-ahead is retried by the next read that needs it.
    Fail(error, std::max(offset, start_ + length_));
  }
  if (offset < start_ || available <= 0) {
    return 0;
  }
  std::memcpy(bytes, window_ + (offset - start_), static_cast<size_t>(available));
  return available;
}

// Whether the window holds the bytes, or all that the file has of them.
bool FileWindow::Covers(int32_t offset, int32_t count) const {
  if (offset < start_ || offset - start_ > length_) {
    return false;
  }
  return ReachesEnd() || count <= length_ - (offset - start_);
}

// Moves the window so that it starts at most kKeepBehind before offset,
// keeping what it already holds from there on, and fills the rest (after a
// jump, kJumpFill or the count wanted, whichever is more); returns
// why the fill stopped short, or 0.
int FileWindow::Slide(int32_t offset, int32_t count) {
  const int32_t end = start_ + length_;
  const bool followsOn = offset >= start_ && offset <= end;
  if (followsOn) {
    const int32_t keepFrom = std::max(start_, offset - kKeepBehind);
    const int32_t kept = end - keepFrom;
    std::memmove(window_, window_ + (keepFrom - start_), static_cast<size_t>(kept));
    start_ = keepFrom;
    length_ = kept;
  } else {
    start_ = offset;
    length_ = 0;
  }
  const int32_t fillFrom = start_ + length_;
  const int32_t room = std::min(
      {kSize - length_, INT32_MAX - fillFrom, followsOn ? kSize : std::max(kJumpFill, count)});
  const Fill fill = ReadFile(fillFrom, window_ + length_, room);
  length_ += fill.got;
  return fill.error;
}

FileWindow::Fill FileWindow::ReadFile(int32_t offset, uint8_t* bytes, int32_t count) {
  Fill fill;
  // Past the size the file had when opened lies its end, not a failure; a
  // memory stream would even refuse the seek.
  if (count <= 0 || offset >= size_) {
    return fill;
  }
  errno = 0;
  if (std::fseek(file_, offset, SEEK_SET) != 0) {
    fill.error = ErrnoOr(EIO);
    return fill;
  }
  fill.got = static_cast<int32_t>(std::fread(bytes, 1, static_cast<size_t>(count), file_));
  if (fill.got < count) {
    if (std::ferror(file_) != 0) {
      fill.error = ErrnoOr(EIO);
    } else if (offset + static_cast<int64_t>(fill.got) < size_) {
      fill.error = ReadError::kEndedEarly;
    }
    std::clearerr(file_);
  }
  return fill;
}

void FileWindow::Fail(int number, int32_t offset) {
  ++failures_;
  if (error_.number == 0) {
    error_.number = number;
    error_.offset = offset;
  }
}

}  // namespace d88
