// A read-only window onto a file: the reader's own buffer for the image.
//
// The reader walks each track from its first record for every sector it
// looks up, so it keeps seeking back a few kilobytes. A stdio buffer
// refills from block-aligned offsets, and a track that straddles a block
// boundary then costs two refills per lookup. This window instead slides
// forward keeping the 32 KiB before the offset that missed, so a walk back
// to the start of any track shorter than that stays inside it, and a pass
// over a disk in track order reads each byte of the file from the kernel
// once. The stream itself is unbuffered, so nothing is buffered twice.
#pragma once

#include <cstdint>
#include <cstdio>

namespace d88 {

class FileWindow {
 public:
  static constexpr int32_t kSize = 64 * 1024;
  // How much of what lies before a missed offset a slide keeps.
  static constexpr int32_t kKeepBehind = kSize / 2;
  // Larger reads bypass the window and go straight to the caller; with
  // kKeepBehind this fits in the window after any slide.
  static constexpr int32_t kLargestWindowedRead = kSize - kKeepBehind;

  FileWindow() = default;
  ~FileWindow();
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // True when a read failed for another reason than the end of the file.
  bool HasError() const;

  // Copies up to count bytes from a file offset; returns the bytes that the
  // file holds there, fewer than count at its end. Nothing is read from
  // beyond 2^31 - 1.
  int32_t Read(int32_t offset, uint8_t* bytes, int32_t count);

 private:
  bool Covers(int32_t offset, int32_t count) const;
  void Slide(int32_t offset);
  int32_t ReadFile(int32_t offset, uint8_t* bytes, int32_t count);

  std::FILE* file_ = nullptr;
  int32_t start_ = 0;   // file offset of window_[0]
  int32_t length_ = 0;  // valid bytes in window_
  bool atEnd_ = false;  // the window reaches the end of the file
  // Left uninitialised: only the first length_ bytes are ever read, and a
  // reader with static storage keeps the window out of the executable.
  uint8_t window_[kSize];
};

}  // namespace d88
