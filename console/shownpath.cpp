#include "console/shownpath.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/utf8.h"

namespace kalmido {

namespace {

constexpr char kCut[] = "...";
// "\xNN" and its terminator.
constexpr size_t kEscapeSize = 5;

// The length of the UTF-8 sequence of a printable character at bytes,
// within the available bytes, or 0 where none begins.
size_t PrintableSequence(const uint8_t* bytes, size_t available) {
  const Utf8Character character = DecodeUtf8(bytes, available);
  return IsControlCharacter(character.codePoint) ? 0 : character.count;
}

}  // namespace

ShownPath::ShownPath(const char* path) : ShownPath(path, std::strlen(path)) {}

ShownPath::ShownPath(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const size_t count = strnlen(text, length);
  size_t used = 0;
  size_t i = 0;
  // Room is kept for the longest piece and for the mark of a cut, so that
  // no escape or character is ever cut in half.
  const size_t limit = kSize - kEscapeSize - sizeof kCut;
  while (i < count && used < limit) {
    const size_t piece = PrintableSequence(bytes + i, count - i);
    if (piece == 0) {
      used += static_cast<size_t>(std::snprintf(text_ + used, kSize - used, "\\x%02X", bytes[i]));
      ++i;
    } else {
      std::memcpy(text_ + used, bytes + i, piece);
      used += piece;
      i += piece;
    }
  }
  if (i < count) {
    std::memcpy(text_ + used, kCut, sizeof kCut - 1);
    used += sizeof kCut - 1;
  }
  text_[used] = '\0';
}

}  // namespace kalmido
