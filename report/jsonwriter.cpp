/*
 * Writes JSON text as the calls arrive, indented by two spaces a level, with no tree held in
 * memory. Each value, key and opening bracket passes through BeforeValue, which settles the comma
 * and line break from shared state: the depth, whether each open level is still empty, and whether
 * a key was just written. Callers must therefore pair each Begin with its End and follow each Key
 * with one value.
 */
#include "report/jsonwriter.h"

#include <charconv>
#include <cstring>

#include "console/utf8.h"

namespace kalmido {

namespace {

constexpr char kReplacement[] = "\\ufffd";
constexpr uint8_t kFirstUnescaped = 0x20;
// A line break and the deepest indent, of which each line takes its part.
constexpr char kBreakAndIndent[] = "\n                        ";
// The longest int64_t in decimal: a sign and 19 digits.
constexpr size_t kLongestNumber = 20;

// The length of the well-formed UTF-8 sequence at text, or 0 when the
// bytes there are none; the string's NUL ends any sequence cut short.
size_t SequenceLength(const uint8_t* text) { return DecodeUtf8(text, kLongestUtf8).count; }

const char* ShortEscape(uint8_t byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      return nullptr;
  }
}

}  // namespace

void JsonWriter::NewLine() {
  static_assert(sizeof kBreakAndIndent - 1 == 1 + 2 * kMaxDepth, "an indent for every depth");
  // At depth 2 the first 5 characters go out: the break and four spaces.
  out_.Write(kBreakAndIndent, 1 + 2 * static_cast<size_t>(depth_));
}

void JsonWriter::BeforeValue() {
  // A value after its key stays on the key's line; the key already wrote any comma and indent for
  // both.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ > 0) {
    if (!empty_[depth_ - 1]) {
      out_.Write(",", 1);
    }
    empty_[depth_ - 1] = false;
    NewLine();
  }
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_.Write(&bracket, 1);
  if (depth_ < kMaxDepth) {
    empty_[depth_++] = true;
  }
}

void JsonWriter::Close(char bracket) {
  if (depth_ == 0) {
    return;
  }
  // The depth drops before the line break, so the bracket lines up with the line that opened it.
  // An empty level closes at once, as {} or [].
  const bool wasEmpty = empty_[--depth_];
  if (!wasEmpty) {
    NewLine();
  }
  out_.Write(&bracket, 1);
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(JsonKey key) {
  BeforeValue();
  Escaped(key.Name());
  out_.Write(": ", 2);
  afterKey_ = true;
}

void JsonWriter::Escaped(const char* text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  out_.Write("\"", 1);
  // Bytes that stand as they are go out as one run, up to the next that
  // needs an escape or a replacement.
  size_t plain = 0;
  // Text from plain up to i is checked but not yet written. For a"b, the quote at 1 sends out a
  // and then its escape, and plain becomes 2; b leaves after the loop.
  size_t i = 0;
  while (bytes[i] != '\0') {
    const char* escape = ShortEscape(bytes[i]);
    const size_t length = SequenceLength(bytes + i);
    if (escape == nullptr && bytes[i] >= kFirstUnescaped && length > 0) {
      i += length;
      continue;
    }
    out_.Write(text + plain, i - plain);
    if (escape != nullptr) {
      out_.Write(escape, std::strlen(escape));
    } else if (bytes[i] < kFirstUnescaped) {
      out_.Print("\\u%04x", bytes[i]);
    } else {
      out_.Write(kReplacement, sizeof kReplacement - 1);
    }
    // A malformed byte has length 0 and is stepped over alone, so each one gets its own
    // replacement and the loop still advances.
    i += length == 0 ? 1 : length;
    plain = i;
  }
  out_.Write(text + plain, i - plain);
  out_.Write("\"", 1);
}

void JsonWriter::String(const char* text) {
  BeforeValue();
  Escaped(text);
}

void JsonWriter::Number(int64_t value) {
  BeforeValue();
  char digits[kLongestNumber];
  // to_chars adds no terminator, so the length is taken from where it stopped.
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  out_.Write(digits, static_cast<size_t>(written.ptr - digits));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  if (value) {
    out_.Write("true", 4);
  } else {
    out_.Write("false", 5);
  }
}

void JsonWriter::Null() {
  BeforeValue();
  out_.Write("null", 4);
}

void JsonWriter::NumberMember(JsonKey key, int64_t value) {
  Key(key);
  Number(value);
}

void JsonWriter::NumberOrNullMember(JsonKey key, bool present, int64_t value) {
  Key(key);
  if (present) {
    Number(value);
  } else {
    Null();
  }
}

void JsonWriter::StringMember(JsonKey key, const char* text) {
  Key(key);
  // A null pointer becomes null, while an empty string stays "". String itself needs a real
  // pointer.
  if (text != nullptr) {
    String(text);
  } else {
    Null();
  }
}

void JsonWriter::BoolMember(JsonKey key, bool value) {
  Key(key);
  Bool(value);
}

// Ends the text with a newline but closes no open level; the caller does that first.
void JsonWriter::Finish() { out_.Write("\n", 1); }

}  // namespace kalmido
