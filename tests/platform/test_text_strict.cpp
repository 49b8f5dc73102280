// The exact UTF-8 to CP932 conversion that names and file names need: what
// CP932 lacks or only approximates is refused at its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

TEST(Cp932Strict, ConvertsExactlyOrNamesTheFirstBadCharacter) {
  struct Case {
    const char* What;
    std::string Utf8;
    std::size_t BadAt;  // npos when it converts
    std::string Cp932;  // when it converts
  };
  const auto npos = std::string::npos;
  const std::vector<Case> cases = {
      {"empty", "", npos, ""},
      {"ASCII with backslash and tilde", "a\\b~c", npos, "a\\b~c"},
      {"表: trail byte 5C", "表ソ", npos, "\x95\x5C\x83\x5C"},
      {"half-width katakana", "ｱｲ", npos, "\xB1\xB2"},
      {"full-width tilde", "～", npos, "\x81\x60"},
      {"NEC row 13", "①", npos, "\x87\x40"},
      {"no code: e with diaeresis", "Zoë", 2, ""},
      {"no code: snowman after kanji", "表☃", 3, ""},
      {"approximated: wave dash comes back as full-width tilde", "a〜", 1, ""},
      {"approximated: minus sign", "−1", 0, ""},
      {"approximated: yen sign would become a backslash", "¥", 0, ""},
      {"invalid UTF-8: lone continuation byte", "ab\x80", 2, ""},
      {"invalid UTF-8: cut-off sequence", "a\xE8\xA1", 1, ""},
      {"invalid UTF-8: overlong slash", "\xC0\xAF", 0, ""},
      {"invalid UTF-8: surrogate", "\xED\xA0\x80", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    AnsiString out = "left over";
    EXPECT_EQ(Utf8ToCp932Strict(c.Utf8, out), c.BadAt);
    if (c.BadAt == npos) {
      EXPECT_EQ(out, c.Cp932);
    }
  }
}

}  // namespace
