#include "d88/filewindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "d88/unnamedfile.h"

namespace d88 {

namespace {

// A failure the C library gave no reason for is still a failure.
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

// What a fill reports when the spool, not the file, failed; the reason is
// kept in spoolError_.
constexpr int kSpoolFailed = -2;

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

bool FileWindow::AdoptStream(std::FILE* stream) {
  Close();
  if (stream == nullptr) {
    return false;
  }
  return Attach(stream, true);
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
  // devices are read once, in order, into the spool, as far as reads
  // reach. A stream without a descriptor (fmemopen) tells by whether it
  // seeks.
  const bool seekable = (!hasIdentity_ || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) &&
                        std::fseek(file_, 0, SEEK_END) == 0;
  if (!seekable) {
    piped_ = true;
    OpenSpool();
    return true;
  }
  const long end = std::ftell(file_);
  size_ = end < 0 ? 0 : end;
  // A file with a descriptor is read with pread, which needs no seek
  // before each read; a memory stream through the stream.
  descriptor_ = hasIdentity_ ? fd : -1;
  return true;
}

// Creates the spool in $TMPDIR, unlinked from the start where the file
// system allows (O_TMPFILE), else named and unlinked at once. A spool that
// cannot be created is a failure of every read, kept until Close.
void FileWindow::OpenSpool() {
  spoolFolder_ = TemporaryFolder();
  errno = 0;
  spool_ = OpenUnnamedFile();
  if (spool_ < 0) {
    spoolError_ = ErrnoOr(EIO);
  }
}

void FileWindow::Close() {
  if (file_ != nullptr && owned_) {
    std::fclose(file_);
  }
  if (spool_ >= 0) {
    close(spool_);
  }
  file_ = nullptr;
  owned_ = false;
  size_ = 0;
  piped_ = false;
  spool_ = -1;
  pipeEnded_ = false;
  reachedCap_ = false;
  spoolError_ = 0;
  spoolFolder_ = nullptr;
  hasIdentity_ = false;
  descriptor_ = -1;
  error_ = ReadError{};
  failures_ = 0;
  start_ = 0;
  length_ = 0;
  front_ = 0;
  followFill_ = kSize;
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
  return IsFile(status);
}

bool FileWindow::IsFile(const struct stat& status) const {
  return hasIdentity_ && static_cast<uint64_t>(status.st_dev) == device_ &&
         static_cast<uint64_t>(status.st_ino) == inode_;
}

int32_t FileWindow::ReadBeyondWindow(int32_t offset, uint8_t* bytes, int32_t count) {
  if (file_ == nullptr || offset < 0 || count <= 0 || count > INT32_MAX - offset) {
    return 0;
  }
  if (count > kLargestWindowedRead) {
    const Fill fill = ReadFile(offset, bytes, count);
    if (fill.error != 0) {
      Fail({fill.error, offset + fill.got});
    }
    return fill.got;
  }
  const int error = Covers(offset, count) ? 0 : Slide({offset, count});
  const int32_t available = std::min(count, start_ + length_ - offset);
  if (available < count && error != 0) {
    // Only a failure that cost the caller bytes counts; the window's
    // read-ahead is retried by the next read that needs it.
    Fail({error, std::max(offset, start_ + length_)});
  }
  if (offset < start_ || available <= 0) {
    return 0;
  }
  std::memcpy(bytes, window_ + front_ + (offset - start_), static_cast<size_t>(available));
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
// keeping what it already holds from there on, and fills on: kJumpFill
// after a jump and at the miss that follows it, then twice the fill
// before at each miss that follows on, or what the read wants, whichever
// is more, up to the window; returns why the fill stopped short, or 0.
int FileWindow::Slide(const Wanted& wanted) {
  const int32_t offset = wanted.offset;
  const int32_t end = start_ + length_;
  // A miss a little past the end reads on through the gap: a walk forward
  // over records a few kilobytes apart then costs one read per window, not
  // one per record.
  const bool followsOn = offset >= start_ && offset - end <= kKeepBehind;
  if (followsOn) {
    const int32_t keepFrom = std::max(start_, offset - kKeepBehind);
    const int32_t kept = end - keepFrom;
    front_ += keepFrom - start_;
    if (kRoom - front_ < kSize) {
      std::memmove(window_, window_ + front_, static_cast<size_t>(kept));
      front_ = 0;
    }
    start_ = keepFrom;
    length_ = kept;
  } else {
    front_ = 0;
    start_ = offset;
    length_ = 0;
  }
  const int32_t fillFrom = start_ + length_;
  // What the read wants from the fill on, at the least.
  const int32_t wantedPast = offset - fillFrom + wanted.count;
  const int32_t want = std::max(followsOn ? followFill_ : kJumpFill, wantedPast);
  followFill_ = followsOn ? std::min(kSize, 2 * want) : want;
  const int32_t room = std::min({kSize - length_, INT32_MAX - fillFrom, want});
  const Fill fill = ReadFile(fillFrom, window_ + front_ + length_, room);
  length_ += fill.got;
  return fill.error;
}

FileWindow::Fill FileWindow::ReadFile(int32_t offset, uint8_t* bytes, int32_t count) {
  if (piped_) {
    return ReadSpooled(offset, bytes, count);
  }
  Fill fill;
  // Past the size the file had when opened lies its end, not a failure; a
  // memory stream would even refuse the seek.
  if (count <= 0 || offset >= size_) {
    return fill;
  }
  errno = 0;
  fill = descriptor_ >= 0 ? ReadAt(offset, bytes, count) : ReadThroughStream(offset, bytes, count);
  if (fill.error == 0 && fill.got < count && offset + static_cast<int64_t>(fill.got) < size_) {
    fill.error = ReadError::kEndedEarly;
  }
  return fill;
}

// Reads of the file's descriptor, each at its own offset, until count
// bytes are in, the file ends or a read fails.
FileWindow::Fill FileWindow::ReadAt(int32_t offset, uint8_t* bytes, int32_t count) const {
  Fill fill;
  while (fill.got < count) {
    const ssize_t got = pread(descriptor_, bytes + fill.got, static_cast<size_t>(count - fill.got),
                              static_cast<off_t>(offset) + fill.got);
    if (got < 0) {
      fill.error = ErrnoOr(EIO);
      break;
    }
    if (got == 0) {
      break;
    }
    fill.got += static_cast<int32_t>(got);
  }
  return fill;
}

// The same through a stream with no descriptor (fmemopen): a seek, then
// a read.
FileWindow::Fill FileWindow::ReadThroughStream(int32_t offset, uint8_t* bytes, int32_t count) {
  Fill fill;
  if (std::fseek(file_, offset, SEEK_SET) != 0) {
    fill.error = ErrnoOr(EIO);
    return fill;
  }
  fill.got = static_cast<int32_t>(std::fread(bytes, 1, static_cast<size_t>(count), file_));
  if (fill.got < count && std::ferror(file_) != 0) {
    fill.error = ErrnoOr(EIO);
  }
  std::clearerr(file_);
  return fill;
}

// A pipe's bytes: what the spool holds from the spool, the rest taken in
// from the pipe straight into bytes. Bytes before offset that were never
// asked for are taken in first, through the window.
FileWindow::Fill FileWindow::ReadSpooled(int32_t offset, uint8_t* bytes, int32_t count) {
  Fill fill;
  if (count <= 0) {
    return fill;
  }
  if (offset > size_) {
    fill.error = TakeInUpTo(offset);
    if (offset > size_) {
      return fill;  // the pipe ended before offset, or could not be taken in
    }
  }
  const auto held = static_cast<int32_t>(std::min<int64_t>(count, size_ - offset));
  if (held > 0) {
    const ssize_t got = pread(spool_, bytes, static_cast<size_t>(held), offset);
    if (got != held) {
      spoolError_ = got < 0 ? ErrnoOr(EIO) : EIO;
      fill.got = std::max<int32_t>(0, static_cast<int32_t>(got));
      fill.error = kSpoolFailed;
      return fill;
    }
    fill.got = held;
  }
  if (fill.got < count && !pipeEnded_) {
    const Fill taken = TakeIn(bytes + fill.got, count - fill.got);
    fill.got += taken.got;
    fill.error = taken.error;
  }
  return fill;
}

// Takes the pipe in until the spool holds end bytes, through the window,
// which then holds nothing; returns why it stopped short, or 0.
int FileWindow::TakeInUpTo(int64_t end) {
  length_ = 0;
  front_ = 0;
  while (size_ < end && !pipeEnded_) {
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(kSize, end - size_));
    const Fill taken = TakeIn(window_, chunk);
    if (taken.error != 0) {
      return taken.error;
    }
  }
  return 0;
}

// Reads up to count bytes from the pipe into bytes and appends them to the
// spool; delivers those the spool kept. Bytes the spool could not keep are
// lost with the pipe's position, so that failure ends the taking in.
FileWindow::Fill FileWindow::TakeIn(uint8_t* bytes, int32_t count) {
  Fill fill;
  if (spoolError_ != 0) {
    fill.error = kSpoolFailed;
    return fill;
  }
  // Bytes past the cap are never taken in; a pipe that still holds them
  // fails the read that wanted them.
  const bool pastCap = count > kSpoolCap - size_;
  const auto wanted = static_cast<size_t>(pastCap ? kSpoolCap - size_ : count);
  errno = 0;
  const size_t got = std::fread(bytes, 1, wanted, file_);
  if (got < wanted) {
    if (std::ferror(file_) != 0) {
      fill.error = ErrnoOr(EIO);
      std::clearerr(file_);
    } else {
      pipeEnded_ = true;
    }
  }
  size_t kept = 0;
  while (kept < got) {
    const ssize_t written =
        pwrite(spool_, bytes + kept, got - kept, size_ + static_cast<int64_t>(kept));
    if (written <= 0) {
      spoolError_ = written < 0 ? ErrnoOr(EIO) : EIO;
      fill.error = kSpoolFailed;
      pipeEnded_ = false;
      break;
    }
    kept += static_cast<size_t>(written);
  }
  size_ += static_cast<int64_t>(kept);
  fill.got = static_cast<int32_t>(kept);
  if (pastCap && fill.error == 0 && !pipeEnded_) {
    if (size_ == kSpoolCap && !reachedCap_ && EndsAtCap()) {
      pipeEnded_ = true;
    } else {
      reachedCap_ = true;
      fill.error = ReadError::kPastSpoolCap;
    }
  }
  return fill;
}

// Whether a pipe whose spool is full ends there: one byte more tells,
// and is dropped, as everything past the cap is.
bool FileWindow::EndsAtCap() {
  uint8_t probe = 0;
  return std::fread(&probe, 1, 1, file_) == 0 && std::ferror(file_) == 0;
}

bool FileWindow::FindEnd(int64_t limit) {
  if (piped_ && !pipeEnded_ && size_ < limit) {
    // One byte past the cap tells a pipe that ends there from one that
    // goes on; not knowing where the latter ends is no failure of a read.
    const int error = TakeInUpTo(std::min(limit, kSpoolCap + 1));
    if (error != 0 && error != ReadError::kPastSpoolCap) {
      Fail({error, static_cast<int32_t>(size_)});
    }
  }
  return SizeKnown();
}

void FileWindow::Fail(const ReadError& failure) {
  ++failures_;
  if (error_.number != 0) {
    return;
  }
  error_.offset = failure.offset;
  if (failure.number == kSpoolFailed) {
    error_.number = spoolError_;
    error_.spoolFolder = spoolFolder_;
  } else {
    error_.number = failure.number;
  }
}

}  // namespace d88
