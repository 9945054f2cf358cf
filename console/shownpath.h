// Text from outside the tool, above all a path, as it may reach a
// terminal: control bytes, and bytes that are no part of well-formed UTF-8,
// become \xNN, so that no name can send escape sequences to the screen.
#pragma once

#include <cstddef>

namespace kalmido {

class ShownPath {
 public:
  // Room for a path of 1,000 bytes or so all escaped; a longer one is
  // shown cut, ending in "...".
  static constexpr size_t kSize = 4096;

  explicit ShownPath(const char* path);
  const char* Text() const { return text_; }

 private:
  char text_[kSize];
};

}  // namespace kalmido
