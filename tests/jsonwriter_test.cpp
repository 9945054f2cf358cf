// A string in kalmido-info's JSON: escaped where JSON asks, and every byte
// that is no part of well-formed UTF-8 one U+FFFD, whatever a path holds.
#include "report/jsonwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "report/reportwriter.h"

namespace {

// Runs one string through a JsonWriter over a ReportWriter and reads back the bytes that reached a
// temporary file. The flush has to come before the rewind, since reading uses the same stream and
// would miss text still held in the writer.
std::string Written(const char* text) {
  std::FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  kalmido::ReportWriter out(stream);
  kalmido::JsonWriter json(out);
  json.String(text);
  out.Flush();
  std::rewind(stream);
  std::string written;
  // An int, so that a byte 0xFF read back stays distinct from EOF.
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    written += static_cast<char>(c);
  }
  std::fclose(stream);
  return written;
}

// Replacement goes byte by byte: the three bytes ED A0 80 give three U+FFFD, and E3 83 before the
// end gives two.
TEST(JsonString, EscapesAndReplacesWhatIsNoText) {
  const struct {
    const char* what;
    const char* text;
    const char* json;
  } cases[] = {
      {"plain", "MUS100", "\"MUS100\""},
      {"short escapes", "a\"b\\c\nd\te", "\"a\\\"b\\\\c\\nd\\te\""},
      {"a control", "a\x01z", "\"a\\u0001z\""},
      {"two, three and four bytes", "\xC3\xA9\xE3\x83\x86\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE3\x83\x86\xF0\x9F\x98\x80\""},
      {"a stray byte", "a\xFFz", "\"a\\ufffdz\""},
      {"an overlong form", "\xC0\x80", "\"\\ufffd\\ufffd\""},
      {"a surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"cut short by the end", "a\xE3\x83", "\"a\\ufffd\\ufffd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.text), c.json);
  }
}

}  // namespace
