// A JSON document written as it goes (RFC 8259), one member or element a
// line, indented by two spaces a level. Strings are escaped, and a byte
// that is no part of well-formed UTF-8 becomes U+FFFD, so the document is
// valid whatever a path or a disk holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/reportwriter.h"

namespace kalmido {

class JsonWriter {
 public:
  explicit JsonWriter(ReportWriter& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next member of the open object.
  void Key(const char* key);

  void String(const char* text);
  void Number(int64_t value);
  void Bool(bool value);
  void Null();

  // A member of the open object: its key, then its value; a null text or
  // an absent number is written as null.
  void NumberMember(const char* key, int64_t value);
  void NumberOrNullMember(const char* key, bool present, int64_t value);
  void StringMember(const char* key, const char* text);
  void BoolMember(const char* key, bool value);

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
