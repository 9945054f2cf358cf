#include "d88/filewindow.h"

#include <algorithm>
#include <cstring>

namespace d88 {

FileWindow::~FileWindow() { Close(); }

bool FileWindow::Open(const char* path) {
  Close();
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    return false;
  }
  // Every read goes through window_; a second buffer in the stream would
  // only copy the bytes once more.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void FileWindow::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  start_ = 0;
  length_ = 0;
  atEnd_ = false;
}

bool FileWindow::HasError() const { return file_ != nullptr && std::ferror(file_) != 0; }

int32_t FileWindow::Read(int32_t offset, uint8_t* bytes, int32_t count) {
  if (file_ == nullptr || offset < 0 || count <= 0 || count > INT32_MAX - offset) {
    return 0;
  }
  if (count > kLargestWindowedRead) {
    return ReadFile(offset, bytes, count);
  }
  if (!Covers(offset, count)) {
    Slide(offset);
  }
  const int32_t available = std::min(count, start_ + length_ - offset);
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
  return atEnd_ || count <= length_ - (offset - start_);
}

// Moves the window so that it starts at most kKeepBehind before offset,
// keeping what it already holds from there on, and fills the rest.
void FileWindow::Slide(int32_t offset) {
  const int32_t end = start_ + length_;
  if (offset >= start_ && offset <= end) {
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
  const int32_t room = std::min(kSize - length_, INT32_MAX - fillFrom);
  const int32_t got = ReadFile(fillFrom, window_ + length_, room);
  length_ += got;
  atEnd_ = got < room;
}

int32_t FileWindow::ReadFile(int32_t offset, uint8_t* bytes, int32_t count) {
  if (count <= 0 || std::fseek(file_, offset, SEEK_SET) != 0) {
    return 0;
  }
  return static_cast<int32_t>(std::fread(bytes, 1, static_cast<size_t>(count), file_));
}

}  // namespace d88
