/*
 * Recursive descent over a byte range: the parsing methods move one shared cursor past what they
 * accept and return false at the first byte that breaks the grammar. Nothing rewinds after a
 * failure, so a false result has to travel straight up to Document. Values are recognised but not
 * stored, and a method may stop early, leaving bytes that its caller then rejects.
 */
#include "fuzz/jsoncheck.h"

#include <cstdint>
#include <cstring>

namespace d88fuzz {

namespace {

class Scanner {
 public:
  Scanner(const char* text, size_t size)
      : at_(reinterpret_cast<const uint8_t*>(text)), end_(at_ + size) {}

  bool Document() {
    SkipSpace();
    if (!Value(0)) {
      return false;
    }
    SkipSpace();
    return at_ == end_;
  }

 private:
  // The outermost value has depth 0, so 65 nested brackets pass when the innermost is empty; a
  // value inside that one would be at depth 65 and fails. This bounds the recursion on hostile
  // nesting.
  static constexpr int kMaxDepth = 64;

  bool More() const { return at_ < end_; }
  bool Take(uint8_t c) {
    if (More() && *at_ == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void SkipSpace() {
    while (More() && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
      ++at_;
    }
  }
  bool Word(const char* word) {
    const size_t length = std::strlen(word);
    if (static_cast<size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) {
      return false;
    }
    at_ += length;
    return true;
  }

  bool Value(int depth) {
    if (!More() || depth > kMaxDepth) {
      return false;
    }
    switch (*at_) {
      case '{':
        return Object(depth + 1);
      case '[':
        return Array(depth + 1);
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  bool Object(int depth) {
    ++at_;
    SkipSpace();
    if (Take('}')) {
      return true;
    }
    // A comma obliges another member, so {"a":1,} fails in String, which finds the brace instead
    // of a quote.
    do {
      SkipSpace();
      if (!String()) {
        return false;
      }
      SkipSpace();
      if (!Take(':')) {
        return false;
      }
      SkipSpace();
      if (!Value(depth)) {
        return false;
      }
      SkipSpace();
    } while (Take(','));
    return Take('}');
  }

  bool Array(int depth) {
    ++at_;
    SkipSpace();
    if (Take(']')) {
      return true;
    }
    do {
      SkipSpace();
      if (!Value(depth)) {
        return false;
      }
      SkipSpace();
    } while (Take(','));
    return Take(']');
  }

  bool Digits() {
    const uint8_t* start = at_;
    while (More() && *at_ >= '0' && *at_ <= '9') {
      ++at_;
    }
    return at_ != start;
  }

  bool Number() {
    Take('-');
    // A leading 0 ends the integer part: for 01 this returns true after the 0, and the caller
    // fails on the 1 that is left.
    if (Take('0')) {
      // no leading zeros
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) {
      return false;
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) {
        Take('-');
      }
      return Digits();
    }
    return true;
  }

  bool Hex4() {
    for (int k = 0; k < 4; ++k) {
      // strchr also matches its terminator, so a zero byte would count as a digit without the last
      // test.
      if (!More() || std::strchr("0123456789abcdefABCDEF", *at_) == nullptr || *at_ == 0) {
        return false;
      }
      ++at_;
    }
    return true;
  }

  // One well-formed UTF-8 sequence of two or more bytes, checked by the
  // code point it decodes to (not by the writer's byte ranges, so that the
  // two cannot share a mistake): no overlong form, no surrogate, nothing
  // above U+10FFFF.
  bool Utf8() {
    // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and fails as overlong.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const uint8_t lead = *at_;
    int length = 0;
    // Counts the leading one bits; a stray continuation byte gives 1 and is refused below.
    while (length < 5 && (lead & (0x80U >> length)) != 0) {
      ++length;
    }
    if (length < 2 || length > 4 || end_ - at_ < length) {
      return false;
    }
    // The mask keeps the lead's payload bits: E2 82 AC has length 3, so point goes from 2 to 0x82
    // to 0x20AC.
    uint32_t point = lead & (0x7FU >> length);
    for (int k = 1; k < length; ++k) {
      if ((at_[k] & 0xC0U) != 0x80U) {
        return false;
      }
      point = point << 6 | (at_[k] & 0x3FU);
    }
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    at_ += length;
    return true;
  }

  bool String() {
    if (!Take('"')) {
      return false;
    }
    while (More()) {
      const uint8_t c = *at_;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) {
        return false;
      }
      if (c == '\\') {
        ++at_;
        if (!More()) {
          return false;
        }
        const uint8_t e = *at_++;
        if (e == 'u') {
          if (!Hex4()) {
            return false;
          }
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == 0) {
          return false;
        }
      } else if (c < 0x80) {
        ++at_;
      } else if (!Utf8()) {
        return false;
      }
    }
    return false;
  }

  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace

bool IsJsonDocument(const char* text, size_t size) { return Scanner(text, size).Document(); }

}  // namespace d88fuzz
