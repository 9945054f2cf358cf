#include "console/shownpath.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kalmido {

namespace {

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;
constexpr char kCut[] = "...";
// "\xNN" and its terminator.
constexpr size_t kEscapeSize = 5;

// The length of the well-formed UTF-8 sequence of a printable character at
// bytes, within the available bytes, or 0 where none begins: C1 controls
// (U+0080 to U+009F), overlong forms, surrogates and code points past
// U+10FFFF are none.
size_t PrintableSequence(const uint8_t* bytes, size_t available) {
  const uint8_t lead = bytes[0];
  if (lead < 0x80) {
    return lead >= kFirstPrintable && lead != kDelete ? 1 : 0;
  }
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (length > available) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0U) != 0x80U) {
      return 0;  // also stops at the terminating NUL
    }
    code = code << 6 | (bytes[i] & 0x3FU);
  }
  const uint32_t smallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code >= smallest[length] && code <= 0x10FFFF && !surrogate ? length : 0;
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
