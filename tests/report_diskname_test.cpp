// Disk names as the reports show them: CP932 decoded as browsers decode
// Shift_JIS, so the page and the native tools read a name alike.
#include "report/diskname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string TextForm(const std::string& name) {
  char shown[kalmido::kShownNameSize];
  kalmido::FormatDiskName(name.c_str(), shown);
  return shown;
}

std::string JsonForm(const std::string& name) {
  char utf8[kalmido::kDecodedNameSize];
  kalmido::DecodeDiskName(name.c_str(), utf8);
  return utf8;
}

TEST(DiskName, DecodesAsTheWhatwgShiftJisDecoder) {
  const struct {
    std::string bytes;
    std::string json;  // U+FFFD for each bad piece
    std::string text;  // \xNN for each byte of a bad piece
  } cases[] = {
      {"DISK A", "DISK A", "\"DISK A\""},
      {"\x82\xA0\x83\x41", "あア", "\"あア\""},
      {"\xB1\xDF", "ｱﾟ", "\"ｱﾟ\""},
      // Where CP932 and plain Shift-JIS part: the Windows characters.
      {"\x81\x60\x81\x61\x81\x7C", "～∥－", "\"～∥－\""},
      // NEC row 13, NEC-selected IBM rows 89-92, IBM rows 115-119.
      {"\x87\x40\x87\x54\x87\x9C", "①Ⅰ∪", "\"①Ⅰ∪\""},
      {"\xED\x40\xEE\xEC", "纊黑", "\"纊黑\""},
      {"\xFA\x40\xFA\x5C\xFC\x4B", "ⅰ纊黑", "\"ⅰ纊黑\""},
      // User-defined rows: the Private Use Area.
      {"\xF0\x40\xF9\xFC", "\xEE\x80\x80\xEE\x9D\x97", "\"\xEE\x80\x80\xEE\x9D\x97\""},
      // An ASCII byte after a lead byte that makes no character is itself.
      {"\xFC\x4C", "\xEF\xBF\xBDL", "\"\\xFCL\""},
      {"\x85\x40", "\xEF\xBF\xBD@", "\"\\x85@\""},
      {"\x81\x22", "\xEF\xBF\xBD\"", "\"\\x81\\x22\""},
      // A non-ASCII byte after it goes with it, one bad piece.
      {"\x85\x80", "\xEF\xBF\xBD", "\"\\x85\\x80\""},
      {"\x81\xFD"
       "A",
       "\xEF\xBF\xBD"
       "A",
       "\"\\x81\\xFDA\""},
      {"A\x82", "A\xEF\xBF\xBD", "\"A\\x82\""},
      {"\xA0\xFD\xFE\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\"\\xA0\\xFD\\xFE\\xFF\""},
      // Controls: kept in JSON for its writer to escape, escaped in text.
      {"\x80\x01\x7F", "\xC2\x80\x01\x7F", "\"\\x80\\x01\\x7F\""},
      {"a\\b", "a\\b", "\"a\\x5Cb\""},
      // Sixteen bytes of three-byte characters fill the buffer exactly.
      {std::string(16, '\xB1'), "ｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱ", "\"ｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱｱ\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonForm(c.bytes), c.json);
    EXPECT_EQ(TextForm(c.bytes), c.text);
  }
}

}  // namespace
