// A read-only window onto a file: the reader's own buffer for the image.
//
// The reader walks a track from its first record when a lookup first
// comes to it (later lookups on that track are answered from the records
// it kept), and moves on from track to track, now and then seeking back
// a few kilobytes. A stdio buffer refills from block-aligned offsets, and
// a track that straddles a block boundary then costs two refills. This
// window instead slides forward keeping the 32 KiB before the offset that
// missed, so a walk back to the start of any track shorter than that stays
// inside it, and a pass over a disk in track order reads each byte of the
// file from the kernel once, in reads of 32 KiB or more. A read that jumps
// away from the window starts small (kJumpFill), so records far apart cost
// a few kilobytes each, not a window each; one that lands at most 32 KiB
// past the window's end reads on through the gap. What a slide keeps
// stays where it lies in a room four windows long, so a pass in order
// moves it once every few slides. The stream itself is unbuffered, so
// nothing is buffered twice.
//
// A file that cannot seek (a pipe, a FIFO, a terminal) is copied into a
// spool, an anonymous temporary file in $TMPDIR (/tmp by default), only as
// far as reads reach: a read that follows on takes its bytes from the pipe
// straight into the window and copies them on, so the spool holds what was
// asked for and never more than one fill beyond it. Its size is then known
// only once a read has met its end. A read that fails is remembered apart
// from the end of the file: its error number and offset stay until the
// reader clears them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace d88 {

// Why a read of the image delivered less than the file holds.
struct ReadError {
  int number = 0;      // the system's errno; kEndedEarly when the file ended short
  int32_t offset = 0;  // the file offset of the first byte that could not be read
  // The folder of the spool when it was the spool, not the file, that
  // failed (it could not be created or could not take the bytes); null
  // otherwise. The bytes from offset on are then never read.
  const char* spoolFolder = nullptr;

  // The file ended before the size it had when it was opened.
  static constexpr int kEndedEarly = -1;
  // The bytes lie past what the spool of a pipe keeps (FileWindow::kSpoolCap).
  static constexpr int kPastSpoolCap = -3;
};

class FileWindow {
 public:
  static constexpr int32_t kSize = 64 * 1024;
  // The buffer the window slides along: a pass over the file in order
  // moves what a slide keeps once every few slides, not at every one.
  static constexpr int32_t kRoom = 4 * kSize;
  // How much of what lies before a missed offset a slide keeps.
  static constexpr int32_t kKeepBehind = kSize / 2;
  // Larger reads bypass the window and go straight to the caller; with
  // kKeepBehind this fits in the window after any slide.
  static constexpr int32_t kLargestWindowedRead = kSize - kKeepBehind;
  // A read far from the window fills only this much at first: a walk over
  // records that lie far apart then reads little more than their headers,
  // and the misses that follow on fill as much, then twice as much each.
  static constexpr int32_t kJumpFill = 4 * 1024;
  // A pipe is kept only so far: well above any real image (64 disks of
  // the largest floppy take about 83 MB), and a pipe that goes on (random
  // bytes after an image) costs seconds, not the 2 GiB that the reader
  // could address. Nothing past it is read; a read that needs bytes there
  // fails (ReadError::kPastSpoolCap).
  static constexpr int64_t kSpoolCap = int64_t{256} * 1024 * 1024;
  static_assert(kSpoolCap <= INT32_MAX, "every byte kept is addressed");

  FileWindow() = default;
  ~FileWindow();
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // Opens the file at path; false when it cannot be opened or is a
  // directory (errno tells why).
  bool Open(const char* path);
  // Reads a stream that the caller opened and still owns (fmemopen, say);
  // Close leaves it open.
  bool OpenStream(std::FILE* stream);
  // Reads a stream that is handed over: Close closes it.
  bool AdoptStream(std::FILE* stream);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // The file's size when it was opened. For a pipe, the bytes taken in so
  // far: its whole size once SizeKnown().
  int64_t Size() const { return size_; }
  bool SizeKnown() const { return !piped_ || pipeEnded_; }
  // Takes a pipe in until it ends or the spool holds limit bytes (never
  // beyond kSpoolCap); true when its size is then known. A read failure on
  // the way is kept as any other.
  bool FindEnd(int64_t limit);
  // Whether a read, or FindEnd, wanted bytes of a pipe past kSpoolCap
  // before it ended: the pipe was then read no further.
  bool ReachedSpoolCap() const { return reachedCap_; }

  // The first read that failed since Open or ClearError, if any.
  bool HasError() const { return error_.number != 0; }
  const ReadError& GetError() const { return error_; }
  void ClearError() { error_ = ReadError{}; }
  // How many reads have failed since Open, cleared or not.
  uint32_t FailureCount() const { return failures_; }

  // True when path names the open file: the same device and inode, so hard
  // links and symbolic links to it count.
  bool IsFileAt(const char* path) const;
  // The same for what stat or lstat said of a file.
  bool IsFile(const struct stat& status) const;

  // Copies up to count bytes from a file offset; returns the bytes that the
  // file holds there, fewer than count at its end or when a read fails.
  // Nothing is read from beyond 2^31 - 1.
  int32_t Read(int32_t offset, uint8_t* bytes, int32_t count) {
    // Most reads of a walk lie inside the window: a record header is then
    // a copy of 16 bytes.
    if (offset >= start_ && count > 0 && offset - start_ <= length_ - count) {
      std::memcpy(bytes, window_ + front_ + (offset - start_), static_cast<size_t>(count));
      return count;
    }
    return ReadBeyondWindow(offset, bytes, count);
  }
  // The count bytes at offset, in place, where the window holds them all;
  // null otherwise (Read then fetches them). A record header read this way
  // is neither copied nor fetched through a call.
  const uint8_t* Peek(int32_t offset, int32_t count) const {
    if (offset >= start_ && count > 0 && offset - start_ <= length_ - count) {
      return window_ + front_ + (offset - start_);
    }
    return nullptr;
  }

 private:
  // What one read from the stream gave: bytes, and 0 or why it stopped short.
  struct Fill {
    int32_t got = 0;
    int error = 0;
  };

  int32_t ReadBeyondWindow(int32_t offset, uint8_t* bytes, int32_t count);
  bool Attach(std::FILE* stream, bool owned);
  void OpenSpool();
  bool Covers(int32_t offset, int32_t count) const;
  // The window holds the file up to its end; a failed read never gets it
  // there, so the next miss tries again.
  bool ReachesEnd() const { return SizeKnown() && start_ + static_cast<int64_t>(length_) >= size_; }
  // The bytes a read wants of the file.
  struct Wanted {
    int32_t offset;
    int32_t count;
  };
  int Slide(const Wanted& wanted);
  Fill ReadFile(int32_t offset, uint8_t* bytes, int32_t count);
  Fill ReadAt(int32_t offset, uint8_t* bytes, int32_t count) const;
  Fill ReadThroughStream(int32_t offset, uint8_t* bytes, int32_t count);
  Fill ReadSpooled(int32_t offset, uint8_t* bytes, int32_t count);
  int TakeInUpTo(int64_t end);
  Fill TakeIn(uint8_t* bytes, int32_t count);
  bool EndsAtCap();
  void Fail(const ReadError& failure);

  std::FILE* file_ = nullptr;
  bool owned_ = false;  // file_ is closed by Close
  int64_t size_ = 0;    // the file's size when opened; a pipe's bytes taken in
  bool piped_ = false;  // file_ cannot seek: it is read through the spool
  int spool_ = -1;      // the spool's descriptor; -1 when it could not be created
  bool pipeEnded_ = false;
  bool reachedCap_ = false;
  // Why the spool stopped taking the pipe in; the pipe is then read no further.
  int spoolError_ = 0;
  const char* spoolFolder_ = nullptr;
  bool hasIdentity_ = false;
  int descriptor_ = -1;  // file_'s, where it has one and seeks; -1 otherwise
  uint64_t device_ = 0;  // identity of the file as opened, before any spool
  uint64_t inode_ = 0;
  ReadError error_;
  uint32_t failures_ = 0;
  int32_t start_ = 0;   // file offset of window_[front_]
  int32_t length_ = 0;  // valid bytes from there on
  // Where the window starts in window_, the room it slides along: a
  // slide leaves what it keeps where it is while a whole window fits
  // after it, and moves it to the start of the room only when none does.
  int32_t front_ = 0;
  // How much the next slide that follows on fills: what a jump filled,
  // then twice what the slide before it filled, up to the whole window.
  // A reader that turns between places far apart (the copies of one track
  // on several disks of a dump) then reads a little more than it takes at
  // each, not a window. A file opened starts with the whole window.
  int32_t followFill_ = kSize;
  // Left uninitialised: only the length_ bytes from window_[front_] are read,
  // and a reader with static storage keeps the window out of the executable.
  uint8_t window_[kRoom];
};

}  // namespace d88
