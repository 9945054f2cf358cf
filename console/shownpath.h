// Text from outside the tool, above all a path, as it may reach a
// terminal: control bytes, and bytes that are no part of well-formed UTF-8,
// become \xNN, so that no name can send escape sequences to the screen.
// Every name either tool shows goes through it: paths, the invocation
// name, options and operands.
#pragma once

#include <cstddef>

namespace kalmido {

class ShownPath {
 public:
  // Room for a path of 1,000 bytes or so all escaped; a longer one is
  // shown cut, ending in "...".
  static constexpr size_t kSize = 4096;

  explicit ShownPath(const char* path);
  // The first length bytes of text only (fewer where it ends before), as
  // the name of an option without its "=value".
  ShownPath(const char* text, size_t length);
  const char* Text() const { return text_; }

 private:
  char text_[kSize];
};

}  // namespace kalmido
