// A JSON document written as it goes (RFC 8259), one member or element a
// line, indented by two spaces a level. Strings are escaped, and a byte
// that is no part of well-formed UTF-8 becomes U+FFFD, so the document is
// valid whatever a path or a disk holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "report/reportwriter.h"

namespace kalmido {

// The key of a member: always one of the document's own names, written as
// a literal, so that a text read from an image can never take its place.
class JsonKey {
 public:
  template <size_t kSize>
  constexpr JsonKey(const char (&name)[kSize])  // NOLINT(google-explicit-constructor)
      : name_(name) {}
  constexpr const char* Name() const { return name_; }

 private:
  const char* name_;
};

class JsonWriter {
 public:
  explicit JsonWriter(ReportWriter& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next member of the open object.
  void Key(JsonKey key);

  void String(const char* text);
  void Number(int64_t value);
  void Bool(bool value);
  void Null();

  // A member of the open object: its key, then its value; a null text or
  // an absent number is written as null.
  void NumberMember(JsonKey key, int64_t value);
  void NumberOrNullMember(JsonKey key, bool present, int64_t value);
  void StringMember(JsonKey key, const char* text);
  void BoolMember(JsonKey key, bool value);

  // Ends the document with a newline.
  void Finish();

 private:
  static constexpr int32_t kMaxDepth = 12;

  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();
  void Escaped(const char* text);

  ReportWriter& out_;
  int32_t depth_ = 0;
  bool empty_[kMaxDepth] = {};  // nothing written yet in the container at each depth
  bool afterKey_ = false;
};

}  // namespace kalmido
