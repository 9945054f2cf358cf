#include "console/diskname.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kalmido {

namespace {

constexpr uint8_t kAsciiFirstPrintable = 0x20;
constexpr uint8_t kAsciiDelete = 0x7F;
constexpr uint8_t kAsciiEnd = 0x80;

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// A CP932 byte that begins a two-byte character.
bool IsLeadByte(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// One character of a name: its bytes, and its UTF-8 form when it has one.
struct NameCharacter {
  size_t count = 1;
  bool decoded = false;
  char utf8[8] = {};
  size_t utf8Length = 0;
};

// Reads a name one CP932 character at a time.
class NameDecoder {
 public:
  // A C library without CP932 (musl, under WebAssembly) has SHIFT_JIS, its
  // base, which converts every character a disk name is likely to hold.
  NameDecoder() : converter_(iconv_open("UTF-8", "CP932")) {
    if (!HasConverter()) {
      converter_ = iconv_open("UTF-8", "SHIFT_JIS");
    }
  }
  ~NameDecoder() {
    if (HasConverter()) {
      iconv_close(converter_);
    }
  }
  NameDecoder(const NameDecoder&) = delete;
  NameDecoder& operator=(const NameDecoder&) = delete;

  NameCharacter At(const uint8_t* bytes, size_t i, size_t length) {
    NameCharacter character;
    character.count = IsLeadByte(bytes[i]) && i + 1 < length ? 2 : 1;
    if (bytes[i] < kAsciiEnd) {
      character.decoded = true;
      character.utf8[0] = static_cast<char>(bytes[i]);
      character.utf8Length = 1;
    } else {
      Convert(bytes + i, character);
    }
    return character;
  }

 private:
  // iconv_open reports failure as (iconv_t)-1, an integer made a pointer.
  bool HasConverter() const {
    return converter_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }

  void Convert(const uint8_t* bytes, NameCharacter& character) {
    if (!HasConverter()) {
      return;
    }
    char in[2];
    std::memcpy(in, bytes, character.count);
    char* inPointer = in;
    char* outPointer = character.utf8;
    size_t inLeft = character.count;
    size_t outLeft = sizeof character.utf8;
    if (iconv(converter_, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1)) {
      character.decoded = true;
      character.utf8Length = static_cast<size_t>(outPointer - character.utf8);
    }
  }

  iconv_t converter_;
};

bool ShownAsItIs(uint8_t byte) {
  return byte >= kAsciiFirstPrintable && byte < kAsciiDelete && byte != '"' && byte != '\\';
}

// Appends count bytes to a shown name, stopping short of its end.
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
    for (size_t i = 0; i < count; ++i) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", bytes[i]);
      Append(escape, 4);
    }
  }

 private:
  char (&text_)[kShownNameSize];
  size_t used_ = 0;
};

}  // namespace

void FormatDiskName(const char* name, char (&shown)[kShownNameSize]) {
  NameDecoder decoder;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const size_t length = strnlen(name, kShownNameSize / 4);
  ShownName out(shown);
  out.Append("\"", 1);
  for (size_t i = 0; i < length;) {
    const NameCharacter character = decoder.At(bytes, i, length);
    if (bytes[i] < kAsciiEnd ? ShownAsItIs(bytes[i]) : character.decoded) {
      out.Append(character.utf8, character.utf8Length);
    } else {
      out.AppendEscaped(bytes + i, character.count);
    }
    i += character.count;
  }
  out.Append("\"", 1);
}

void DecodeDiskName(const char* name, char (&utf8)[kDecodedNameSize]) {
  NameDecoder decoder;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name);
  const size_t length = strnlen(name, kDecodedNameSize / 3);
  size_t used = 0;
  for (size_t i = 0; i < length;) {
    const NameCharacter character = decoder.At(bytes, i, length);
    const char* piece = character.decoded ? character.utf8 : kReplacement;
    const size_t pieceLength = character.decoded ? character.utf8Length : sizeof kReplacement - 1;
    if (pieceLength > sizeof utf8 - 1 - used) {
      break;
    }
    std::memcpy(utf8 + used, piece, pieceLength);
    used += pieceLength;
    i += character.count;
  }
  utf8[used] = '\0';
}

}  // namespace kalmido
