/*
 * Writes a disk name between quotes, one character per step: printable ASCII as it stands, other
 * characters through iconv, and byte escapes for what cannot be converted. The quote and the
 * backslash are escaped too, so neither can be mistaken for the closing quote or the start of an
 * escape. One converter serves the whole name.
 */
#include "tool/diskname.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>

namespace kalmido {

namespace {

constexpr int32_t kAsciiFirstPrintable = 0x20;
constexpr int32_t kAsciiDelete = 0x7F;
constexpr int32_t kAsciiEnd = 0x80;

// A CP932 byte that begins a two-byte character.
bool IsLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

void WriteEscaped(ReportWriter& out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out.Print("\\x%02X", bytes[i]);
  }
}

// iconv_open reports failure as (iconv_t)-1, an integer made a pointer.
bool IsConverter(iconv_t converter) {
  return converter != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

// Converts one CP932 character to UTF-8; false when it is none.
bool WriteConverted(ReportWriter& out, iconv_t converter, const uint8_t* bytes, size_t count) {
  if (!IsConverter(converter)) {
    return false;
  }
  char in[2];
  std::memcpy(in, bytes, count);
  // A CP932 character takes at most three bytes in UTF-8.
  char converted[8];
  char* inPointer = in;
  char* outPointer = converted;
  size_t inLeft = count;
  size_t outLeft = sizeof converted;
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
    return false;
  }
  out.Write(converted, static_cast<size_t>(outPointer - converted));
  return true;
}

}  // namespace

void WriteDiskName(ReportWriter& out, const char* name) {
  // If this fails the name is still written, with its non-ASCII characters escaped.
  iconv_t converter = iconv_open("UTF-8", "CP932");
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const size_t length = std::strlen(name);
  out.Write("\"", 1);
  for (size_t i = 0; i < length;) {
    const uint8_t byte = bytes[i];
    // A second byte goes with its lead byte, so in 83 5C the 5C is not taken for a backslash. A
    // lead byte at the very end counts alone, which keeps the terminator out.
    const size_t count = IsLeadByte(byte) && i + 1 < length ? 2 : 1;
    if (byte >= kAsciiFirstPrintable && byte < kAsciiDelete && byte != '"' && byte != '\\') {
      out.Write(name + i, 1);
    } else if (byte < kAsciiEnd || !WriteConverted(out, converter, bytes + i, count)) {
      WriteEscaped(out, bytes + i, count);
    }
    i += count;
  }
  out.Write("\"", 1);
  if (IsConverter(converter)) {
    iconv_close(converter);
  }
}

}  // namespace kalmido
