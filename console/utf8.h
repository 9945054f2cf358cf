// Characters as UTF-8, for what decodes disk names, escapes names and
// measures them: a sequence is well formed or it is no character at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalmido {

struct Utf8Character {
  uint32_t codePoint = 0;
  size_t count = 0;  // the bytes it takes; 0 where no character begins
};

// The longest sequence. Text that ends in a NUL may be given as this many
// bytes available wherever it is: no continuation byte is a NUL, so the
// reading stops there.
constexpr size_t kLongestUtf8 = 4;

// The character at bytes, within the available bytes: none for a stray
// continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short, by a NUL among its continuation
// bytes or by the end of what is available.
Utf8Character DecodeUtf8(const uint8_t* bytes, size_t available);

// C0 and C1 controls and DEL: what no name may send to a terminal.
bool IsControlCharacter(uint32_t codePoint);

// The UTF-8 of a character of the Basic Multilingual Plane, all that a
// disk name decodes to; returns the bytes it takes.
constexpr size_t kLongestBmpUtf8 = 3;
size_t EncodeBmpUtf8(uint32_t codePoint, char (&utf8)[kLongestBmpUtf8]);

}  // namespace kalmido
