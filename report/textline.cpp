/*
 * Appends formatted pieces to a buffer the caller owns, with used_ kept on the terminating NUL so
 * that the next piece overwrites it.
 */
#include "report/textline.h"

#include <cstdarg>
#include <cstdio>

namespace kalmido {

TextLine::TextLine(char* text, size_t capacity) : text_(text), capacity_(capacity) {
  if (capacity_ > 0) {
    text_[0] = '\0';
  }
}

void TextLine::Add(const char* format, ...) {
  if (full_ || capacity_ == 0) {
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  // The analyzer does not follow va_start through a member function.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int wrote = std::vsnprintf(text_ + used_, capacity_ - used_, format, arguments);
  va_end(arguments);
  // The return value leaves out the NUL: with 8 bytes left, 7 characters fit and 8 do not.
  if (wrote < 0 || static_cast<size_t>(wrote) >= capacity_ - used_) {
    text_[used_] = '\0';
    full_ = true;
    return;
  }
  used_ += static_cast<size_t>(wrote);
}

}  // namespace kalmido
