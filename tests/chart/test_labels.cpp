// The labels made to fit their slot: values in 万 and 億, names cut with an
// ellipsis, and the note on bars left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/Labels.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace chart;
using testing_support::Sjis;

TEST(UnitsText, RoundsToTheSignificantDigitsInTheLargestUnit) {
  struct Case {
    std::int32_t value;
    int digits;
    const char* expected;  // UTF-8
  };
  const std::vector<Case> cases = {
      {10000, 4, "1万"},       {12345, 4, "1.235万"},  // 1.2345 rounds half up
      {12345, 2, "1.2万"},     {15000, 1, "2万"},        {2523456, 4, "252.3万"},   {2523456, 3, "252万"},
      {2520000, 4, "252万"},                          // trailing zeros dropped
      {999960, 4, "100万"},                           // 99.996 carries into a third whole digit
      {99994999, 4, "9999万"}, {99995000, 4, "1億"},  // 9999.5万 rounds to the next unit
      {100000000, 4, "1億"},   {127000000, 4, "1.27億"}, {INT32_MAX, 4, "21.47億"}, {INT32_MAX, 1, "20億"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.digits) + " digits");
    EXPECT_EQ(UnitsText(c.value, c.digits), Sjis(c.expected));
  }
}

TEST(FittedValueLabel, KeepsTheDigitsUnlessTheyAreWiderThanTheSlot) {
  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  TCanvas& canvas = *bitmap.Canvas();
  auto width = [&](const char* utf8) { return canvas.TextWidth(Sjis(utf8)); };
  struct Case {
    const char* name;
    std::int32_t value;
    int room;
    const char* expected;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"9,999 stays in any room", 9999, 1, " 9999 "},
      {"below 1 stays", 0, 1, "50>"},
      {"10,000 that fits stays", 10000, width(" 10000 "), " 10000 "},
      {"10,000 one pixel too wide", 10000, width(" 10000 ") - 1, " 1万 "},
      {"four digits where they fit", 2523456, width(" 252.3万 "), " 252.3万 "},
      {"three where four do not", 2523456, width(" 252.3万 ") - 1, " 252万 "},
      {"hundred millions", 127000000, width(" 1.27億 "), " 1.27億 "},
      {"one digit when none fits", 2523456, 1, " 300万 "},
      {"a designed slot", INT32_MAX, 48, nullptr},  // whatever fits, in 億
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString label = FittedValueLabel(canvas, c.value, c.room);
    if (c.expected != nullptr) {
      EXPECT_EQ(label, Sjis(c.expected));
    } else {
      EXPECT_LE(canvas.TextWidth(label), c.room);
      EXPECT_NE(label.find(Sjis("億")), AnsiString::npos) << label;
    }
  }
}

TEST(FittedName, CutsBetweenCharactersWithAnEllipsis) {
  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  TCanvas& canvas = *bitmap.Canvas();
  const AnsiString ellipsis = Sjis("…");
  struct Case {
    const char* name;  // UTF-8
    int room;
  };
  const std::vector<Case> cases = {
      {"United States", 48},
      {"WWWWWWWWWWWW", 48},
      {"投票結果投票結果", 48},
      {"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ", 48},  // one byte a character
      {"表表表表表表", 30},     // trail bytes 5C
      {"Japan", 4},             // not even one character: the ellipsis alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnsiString name = Sjis(c.name);
    ASSERT_GT(canvas.TextWidth(name), c.room);
    const AnsiString cut = FittedName(canvas, name, c.room);
    ASSERT_GE(cut.size(), ellipsis.size());
    ASSERT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
    const AnsiString kept = cut.substr(0, cut.size() - ellipsis.size());
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "a beginning of the name";
    // Whole characters: the text kept converts back to a beginning of the name.
    EXPECT_EQ(std::string(c.name).rfind(Cp932ToUtf8(kept), 0), 0u);
    if (c.room >= canvas.TextWidth(ellipsis)) {
      EXPECT_LE(canvas.TextWidth(cut), c.room);
    }
    // One character more would not fit.
    const std::string rest = std::string(c.name).substr(Cp932ToUtf8(kept).size());
    if (!rest.empty()) {
      std::size_t next = 1;
      while (next < rest.size() && (static_cast<unsigned char>(rest[next]) & 0xC0) == 0x80) ++next;
      EXPECT_GT(canvas.TextWidth(kept + Sjis(rest.substr(0, next)) + ellipsis), c.room);
    }
  }
  // A name that fits stays as it is, to the pixel.
  const AnsiString fits = "Peru";
  EXPECT_EQ(FittedName(canvas, fits, canvas.TextWidth(fits)), fits);
}

TEST(OthersText, NamesTheCount) {
  EXPECT_EQ(OthersText(49), Sjis("他 49 名"));
  EXPECT_EQ(OthersText(1), Sjis("他 1 名"));
}

}  // namespace
