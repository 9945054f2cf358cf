// A line of text built piece by piece within a fixed buffer, for the
// sentences that the text report and the JSON document both carry.
#pragma once

#include <cstddef>

namespace kalmido {

class TextLine {
 public:
  TextLine(char* text, size_t capacity);

  // Appends printf-style; what passes the capacity is cut.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* Text() const { return text_; }

 private:
  char* text_;
  size_t capacity_;
  size_t used_ = 0;
};

}  // namespace kalmido
