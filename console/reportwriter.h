// kalmido-info's output: standard output is its whole result, so every
// write is checked and the report stops at the first that fails.
#pragma once

#include <cstddef>
#include <cstdio>

namespace kalmido {

class ReportWriter {
 public:
  explicit ReportWriter(std::FILE* stream) : stream_(stream) {}

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Write(const char* bytes, size_t count);
  bool Failed() const { return failed_; }
  // Flushes the stream; false, with one line on stderr, when anything
  // written was lost.
  bool Finish() const;

 private:
  void Check(bool written);

  std::FILE* stream_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace kalmido
