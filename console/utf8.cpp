/*
 * Converts between UTF-8 bytes and code points, with one table of lead bytes behind both
 * directions. DecodeUtf8 picks a row by the first byte, gathers the continuation bits and then
 * checks the result; EncodeBmpUtf8 takes its length limits from the same rows. A failed decoding
 * leaves code point 0 and count 0, which IsControlCharacter counts as a control.
 */
#include "console/utf8.h"

namespace kalmido {

namespace {

constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationTag = 0x80;
constexpr uint8_t kContinuationBits = 0x3F;
constexpr unsigned kBitsPerContinuation = 6;
constexpr uint8_t kTwoBytesTag = 0xC0;
constexpr uint8_t kThreeBytesTag = 0xE0;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint32_t kFirstPrintable = 0x20;
constexpr uint32_t kDelete = 0x7F;
constexpr uint32_t kLastC1Control = 0x9F;

// The lead bytes of each length, with the bits of the code point they carry
// and the smallest code point that length may encode.
struct LeadForm {
  size_t count;
  uint32_t smallest;
  uint8_t first;
  uint8_t last;
  uint8_t bits;
};
// 0xC0 and 0xC1 are left out because they could only begin overlong forms, and 0xF5 and up because
// they pass U+10FFFF.
constexpr LeadForm kLeadForms[] = {
    {1, 0x0, 0x00, 0x7F, 0x7F},
    {2, 0x80, 0xC2, 0xDF, 0x1F},
    {3, 0x800, 0xE0, 0xEF, 0x0F},
    {4, 0x10000, 0xF0, 0xF4, 0x07},
};
constexpr uint32_t kTwoBytesFrom = kLeadForms[1].smallest;
constexpr uint32_t kThreeBytesFrom = kLeadForms[2].smallest;

char Continuation(uint32_t codePoint, unsigned shift) {
  return static_cast<char>(kContinuationTag | ((codePoint >> shift) & kContinuationBits));
}

}  // namespace

Utf8Character DecodeUtf8(const uint8_t* bytes, size_t available) {
  Utf8Character character;
  if (available == 0) {
    return character;
  }
  for (const LeadForm& form : kLeadForms) {
    if (bytes[0] < form.first || bytes[0] > form.last || form.count > available) {
      continue;
    }
    uint32_t code = bytes[0] & form.bits;
    for (size_t i = 1; i < form.count; ++i) {
      if ((bytes[i] & kContinuationMask) != kContinuationTag) {
        return character;
      }
      code = code << kBitsPerContinuation | (bytes[i] & kContinuationBits);
    }
    // The lead byte does not settle these: E0 80 80 gives 0, below 0x800, and ED A0 80 gives the
    // surrogate 0xD800.
    const bool surrogate = code >= kFirstSurrogate && code <= kLastSurrogate;
    if (code >= form.smallest && code <= kLastCodePoint && !surrogate) {
      character.codePoint = code;
      character.count = form.count;
    }
    return character;
  }
  return character;
}

bool IsControlCharacter(uint32_t codePoint) {
  return codePoint < kFirstPrintable || (codePoint >= kDelete && codePoint <= kLastC1Control);
}

// The code point must not pass 0xFFFF, or the lead byte's tag is overwritten. U+3042 gives 3, 1
// and 2 as its bit groups, hence E3 81 82.
size_t EncodeBmpUtf8(uint32_t codePoint, char (&utf8)[kLongestBmpUtf8]) {
  if (codePoint < kTwoBytesFrom) {
    utf8[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < kThreeBytesFrom) {
    utf8[0] = static_cast<char>(kTwoBytesTag | (codePoint >> kBitsPerContinuation));
    utf8[1] = Continuation(codePoint, 0);
    return 2;
  }
  utf8[0] = static_cast<char>(kThreeBytesTag | (codePoint >> (2 * kBitsPerContinuation)));
  utf8[1] = Continuation(codePoint, kBitsPerContinuation);
  utf8[2] = Continuation(codePoint, 0);
  return kLongestBmpUtf8;
}

}  // namespace kalmido
