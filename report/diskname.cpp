#include "report/diskname.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/utf8.h"
#include "report/cp932table.h"

namespace kalmido {

namespace {

constexpr uint8_t kAsciiLast = 0x7F;
// The one byte above ASCII that stands for itself: U+0080, a control.
constexpr uint8_t kSelfByte = 0x80;

constexpr uint8_t kHalfwidthFirst = 0xA1;
constexpr uint8_t kHalfwidthLast = 0xDF;
constexpr uint32_t kHalfwidthBase = 0xFF61;

constexpr uint8_t kLowLeadFirst = 0x81;
constexpr uint8_t kLowLeadLast = 0x9F;
constexpr uint8_t kHighLeadFirst = 0xE0;
constexpr uint8_t kHighLeadLast = 0xFC;
// The high leads count on from the low ones: 0xE0 is the 32nd lead.
constexpr uint8_t kHighLeadBase = 0xC1;
constexpr uint8_t kUserLeadFirst = 0xF0;
constexpr uint8_t kUserLeadLast = 0xF9;
constexpr uint8_t kUserLeadCount = kUserLeadLast - kUserLeadFirst + 1;
constexpr uint32_t kUserCharactersBase = 0xE000;

constexpr uint8_t kTrailFirst = 0x40;
constexpr uint8_t kTrailLast = 0xFC;
constexpr uint8_t kTrailGap = 0x7F;

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// One piece of a name as the WHATWG Shift_JIS decoder reads it: the bytes
// it takes and the character they make, if any. A lead byte with no
// character after it stands alone when the next byte is ASCII, so that
// byte is read as itself; otherwise the two bytes are one bad piece.
struct NamePiece {
  size_t count = 1;
  bool decoded = false;
  uint32_t codePoint = 0;
};

bool IsLeadByte(uint8_t byte) {
  return (byte >= kLowLeadFirst && byte <= kLowLeadLast) ||
         (byte >= kHighLeadFirst && byte <= kHighLeadLast);
}

bool IsTrailByte(uint8_t byte) {
  return byte >= kTrailFirst && byte <= kTrailLast && byte != kTrailGap;
}

// The lead's place among all leads, and the trail's among all trails.
size_t LeadIndex(uint8_t lead) {
  return lead <= kLowLeadLast ? size_t{lead} - kLowLeadFirst : size_t{lead} - kHighLeadBase;
}

size_t TrailIndex(uint8_t trail) {
  return trail < kTrailGap ? size_t{trail} - kTrailFirst : size_t{trail} - kTrailFirst - 1;
}

// The character of a lead byte and the trail byte after it; 0 when they
// make none.
uint32_t TwoByteCharacter(const uint8_t* pair) {
  const uint8_t lead = pair[0];
  const size_t inRow = TrailIndex(pair[1]);
  if (lead >= kUserLeadFirst && lead <= kUserLeadLast) {
    return kUserCharactersBase +
           static_cast<uint32_t>((size_t{lead} - kUserLeadFirst) * kCp932TrailCount + inRow);
  }
  size_t leadIndex = LeadIndex(lead);
  if (lead > kUserLeadLast) {
    leadIndex -= kUserLeadCount;
  }
  return kCp932Characters[leadIndex * kCp932TrailCount + inRow];
}

NamePiece PieceAt(const uint8_t* bytes, size_t i, size_t length) {
  NamePiece piece;
  const uint8_t byte = bytes[i];
  if (byte <= kSelfByte) {
    piece.decoded = true;
    piece.codePoint = byte;
  } else if (byte >= kHalfwidthFirst && byte <= kHalfwidthLast) {
    piece.decoded = true;
    piece.codePoint = kHalfwidthBase + (byte - kHalfwidthFirst);
  } else if (IsLeadByte(byte) && i + 1 < length) {
    const uint8_t trail = bytes[i + 1];
    piece.codePoint = IsTrailByte(trail) ? TwoByteCharacter(bytes + i) : 0;
    piece.decoded = piece.codePoint != 0;
    piece.count = piece.decoded || trail > kAsciiLast ? 2 : 1;
  }
  return piece;
}

// Characters the quoted text form shows as they are; the quote and the
// backslash are escaped so the quotes cannot be mistaken.
bool ShownAsItIs(const NamePiece& piece) {
  const uint32_t c = piece.codePoint;
  return piece.decoded && !IsControlCharacter(c) && c != '"' && c != '\\';
}

// Appends bytes to a shown name, stopping short of its end.
class ShownName {
 public:
  explicit ShownName(char (&text)[kShownNameSize]) : text_(text) { text_[0] = '\0'; }

  void Append(const char* bytes, size_t count) {
    if (count < kShownNameSize - used_) {
      std::memcpy(text_ + used_, bytes, count);
      used_ += count;
      text_[used_] = '\0';
    }
  }

  void AppendEscaped(const uint8_t* bytes, size_t count) {
    constexpr size_t kEscapeLength = 4;  // "\xNN"
    for (size_t i = 0; i < count; ++i) {
      char escape[kEscapeLength + 1];
      std::snprintf(escape, sizeof escape, "\\x%02X", bytes[i]);
      Append(escape, kEscapeLength);
    }
  }

 private:
  char (&text_)[kShownNameSize];
  size_t used_ = 0;
};

}  // namespace

void FormatDiskName(const char* name, char (&shown)[kShownNameSize]) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const size_t length = strnlen(name, kShownNameSize / 4);
  ShownName out(shown);
  out.Append("\"", 1);
  for (size_t i = 0; i < length;) {
    const NamePiece piece = PieceAt(bytes, i, length);
    if (ShownAsItIs(piece)) {
      char utf8[kLongestBmpUtf8];
      out.Append(utf8, EncodeBmpUtf8(piece.codePoint, utf8));
    } else {
      out.AppendEscaped(bytes + i, piece.count);
    }
    i += piece.count;
  }
  out.Append("\"", 1);
}

void DecodeDiskName(const char* name, char (&utf8)[kDecodedNameSize]) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const size_t length = strnlen(name, kDecodedNameSize / kLongestBmpUtf8);
  size_t used = 0;
  for (size_t i = 0; i < length;) {
    const NamePiece piece = PieceAt(bytes, i, length);
    char encoded[kLongestBmpUtf8];
    const size_t encodedLength =
        EncodeBmpUtf8(piece.decoded ? piece.codePoint : kReplacementCharacter, encoded);
    if (encodedLength > sizeof utf8 - 1 - used) {
      break;
    }
    std::memcpy(utf8 + used, encoded, encodedLength);
    used += encodedLength;
    i += piece.count;
  }
  utf8[used] = '\0';
}

}  // namespace kalmido
