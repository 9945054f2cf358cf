// kalmido-info's output: standard output is its whole result, so every
// write is checked and the report stops at the first that fails. A report
// is made of many short pieces, so they are gathered here and handed to
// the stream a few kilobytes at a time.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kalmido {

class ReportWriter {
 public:
  explicit ReportWriter(std::FILE* stream) : stream_(stream) {}

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Write(const char* bytes, size_t count);
  // Writes indent and text as lines of at most kColumns columns, a wide or
  // fullwidth character taking two, breaking after a semicolon or a comma
  // where it can and at a space where it must; each continuation is
  // indented two columns further. A word longer than a line stands alone
  // on its line.
  void PrintWrapped(const char* indent, const char* text);

  static constexpr size_t kColumns = 80;
  bool Failed() const { return failed_; }
  // Hands what is gathered to the stream: before anything else writes to
  // it or to stderr, and before the stream is closed.
  void Flush();
  // Flushes the stream; false, with one line on stderr, when anything
  // written was lost.
  bool Finish();

 private:
  static constexpr size_t kPendingSize = 8192;

  void Check(bool written);
  void WriteLine(const char* indent, const char* text, size_t count);

  std::FILE* stream_;
  char pending_[kPendingSize];
  size_t pendingCount_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace kalmido
