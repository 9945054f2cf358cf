// A line of text built piece by piece within a fixed buffer, for the
// sentences that the text report and the JSON document both carry.
#pragma once

#include <cstddef>

namespace kalmido {

class TextLine {
 public:
  TextLine(char* text, size_t capacity);

  // Appends printf-style. A piece that passes the capacity is left out
  // whole, and so is every piece after it: a line that cannot hold all is
  // cut between pieces, never inside an escape or a character.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* Text() const { return text_; }
  // No piece was left out.
  bool Whole() const { return !full_; }

 private:
  char* text_;
  size_t capacity_;
  size_t used_ = 0;
  bool full_ = false;
};

}  // namespace kalmido
