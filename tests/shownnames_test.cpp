// Names as the tools show them: escaped where a byte could reach the
// terminal as a control or is no character, never cut inside an escape or
// a character; and measured in the columns a terminal gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/shownpath.h"
#include "report/textline.h"
#include "report/widetable.h"

namespace {

TEST(ShownPath, EscapesWhatIsNoPrintableCharacter) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"disk a.d88", "disk a.d88"},
      {"caf\xC3\xA9 \xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF \xF0\x9F\x98\x80"},
      {"\x1B[2J\x7F", "\\x1B[2J\\x7F"},
      {"\xC2\x9B"
       "1m",
       "\\xC2\\x9B1m"},                              // a C1 control
      {"\xC0\xAF", "\\xC0\\xAF"},                    // an overlong "/"
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},           // another one
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xE3\x83"
       "x",
       "\\xE3\\x83x"},             // cut short
      {"\x80\xBF", "\\x80\\xBF"},  // continuations alone
      {"\xE3\x83", "\\xE3\\x83"},  // cut by the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(kalmido::ShownPath(c.text.c_str()).Text(), c.shown);
  }
}

TEST(ShownPath, ShowsOnlyTheBytesAskedFor) {
  // A character that the length cuts is no character there.
  EXPECT_STREQ(kalmido::ShownPath("--caf\xC3\xA9=1", 6).Text(), "--caf\\xC3");
  EXPECT_STREQ(kalmido::ShownPath("--caf\xC3\xA9=1", 7).Text(), "--caf\xC3\xA9");
  EXPECT_STREQ(kalmido::ShownPath("--as", 99).Text(), "--as");
}

TEST(ShownPath, ALongNameIsCutBetweenEscapesAndCharacters) {
  for (const std::string& piece : {std::string("\x01"), std::string("\xE3\x83\x87"),
                                   std::string("\xF0\x9F\x98\x80"), std::string("a\x01")}) {
    SCOPED_TRACE(piece);
    std::string text;
    while (text.size() < 2 * kalmido::ShownPath::kSize) {
      text += piece;
    }
    const std::string shown = kalmido::ShownPath(text.c_str()).Text();
    ASSERT_LT(shown.size(), kalmido::ShownPath::kSize);
    ASSERT_GT(shown.size(), kalmido::ShownPath::kSize - 16);
    ASSERT_EQ(shown.substr(shown.size() - 3), "...");
    // Before the mark of the cut: whole pieces, each shown as on its own.
    const std::string kept = shown.substr(0, shown.size() - 3);
    const std::string shownPiece = kalmido::ShownPath(piece.c_str()).Text();
    std::string expected;
    while (expected.size() < kept.size()) {
      expected += shownPiece;
    }
    EXPECT_EQ(kept, expected);
  }
}

TEST(TextLine, ALineTooShortForAPieceLeavesItOutWhole) {
  char text[12];
  kalmido::TextLine line(text, sizeof text);
  line.Add("of %s", "ab");
  line.Add("%s", kalmido::ShownPath("\x1B").Text());  // 4 bytes: 10 in all
  EXPECT_STREQ(line.Text(), "of ab\\x1B");
  line.Add("%s", "\xE3\x83\x87");  // 3 bytes, and room for 2 is left
  EXPECT_STREQ(line.Text(), "of ab\\x1B");
  line.Add("!");  // nor does what comes after it, small as it is
  EXPECT_STREQ(line.Text(), "of ab\\x1B");
}

TEST(CharacterColumns, FollowEastAsianWidth) {
  const struct {
    uint32_t codePoint;
    size_t columns;
    const char* what;
  } cases[] = {
      {0x41, 1, "A"},
      {0xE9, 1, "e with acute, neutral"},
      {0x3042, 2, "hiragana a, wide"},
      {0x30A2, 2, "katakana a, wide"},
      {0xFF71, 1, "halfwidth katakana a, the CP932 single byte 0xB1"},
      {0xFF61, 1, "halfwidth ideographic full stop, the first of them"},
      {0xFF9F, 1, "halfwidth semi-voiced mark, the last of them"},
      {0xFF21, 2, "fullwidth A"},
      {0x3000, 2, "ideographic space, fullwidth"},
      {0x4E00, 2, "the first CJK ideograph"},
      {0x9FFF, 2, "the last code point of the CJK block, unassigned, wide by default"},
      {0xAC00, 2, "Hangul syllable ga"},
      {0xD7A3, 2, "the last Hangul syllable"},
      {0xD7A4, 1, "after the Hangul syllables"},
      {0x1100, 2, "Hangul choseong kiyeok, wide"},
      {0x1160, 1, "Hangul jungseong filler, neutral"},
      {0x2460, 1, "circled digit one, ambiguous"},
      {0x00B0, 1, "degree sign, ambiguous"},
      {0xFFFD, 1, "replacement character, ambiguous"},
      {0x1F600, 2, "grinning face, wide"},
      {0x1F1E6, 1, "regional indicator A, neutral"},
      {0x20000, 2, "the first ideograph of plane 2"},
      {0x3FFFD, 2, "the last code point of plane 3 wide by default"},
      {0x3FFFE, 1, "a noncharacter"},
      {0xE000, 1, "private use, ambiguous"},
      {0x10FFFF, 1, "the last code point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kalmido::CharacterColumns(c.codePoint), c.columns);
  }
}

}  // namespace
